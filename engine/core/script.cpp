/*
 * Describes the script classes to the reflection system. The base holds the source text and its
 * property, while Script and LocalScript add just a name and a factory and reach the property
 * through their base link.
 */
#include "engine/core/script.h"

#include "engine/core/reflection.h"

namespace orvane {

BaseScript::BaseScript(std::string initialName) : Instance(std::move(initialName)) {}
BaseScript::~BaseScript() = default;

const ClassDescriptor& BaseScript::staticDescriptor() {
    // Built on the first call and kept until the program ends, so the address that the derived
    // descriptors store as their base stays valid.
    static const ClassDescriptor descriptor{
        .name = "BaseScript",
        .base = &Instance::staticDescriptor(),
        .properties = {makeProperty<&BaseScript::source, &BaseScript::setSource>("Source", ScriptAccess::Hidden)},
    };
    return descriptor;
}
const ClassDescriptor& BaseScript::classDescriptor() const { return staticDescriptor(); }

// The text is moved along rather than copied, since a script's source can be long.
void BaseScript::setSource(std::string source) { setField(source_, std::move(source), "Source"); }

Script::Script() : BaseScript("Script") {}
Script::~Script() = default;

const ClassDescriptor& Script::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "Script",
        .base = &BaseScript::staticDescriptor(),
        .factory = &instanceFactory<Script>,
    };
    return descriptor;
}
const ClassDescriptor& Script::classDescriptor() const { return staticDescriptor(); }

LocalScript::LocalScript() : BaseScript("LocalScript") {}
LocalScript::~LocalScript() = default;

const ClassDescriptor& LocalScript::staticDescriptor() {
    static const ClassDescriptor descriptor{
        .name = "LocalScript",
        .base = &BaseScript::staticDescriptor(),
        .factory = &instanceFactory<LocalScript>,
    };
    return descriptor;
}
const ClassDescriptor& LocalScript::classDescriptor() const { return staticDescriptor(); }

}  // namespace orvane
