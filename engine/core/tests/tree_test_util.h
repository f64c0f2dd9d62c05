#pragma once
// Helpers shared by the instance-tree tests.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/reflection.h"

namespace orvane {

// Records the property names that an instance's Changed reports.
class ChangeLog {
public:
    explicit ChangeLog(Instance& instance)
        : connection_(instance.Changed.connect(
              [this](const ValueList& args) { names.push_back(std::get<std::string>(args.at(0))); })) {}

    std::vector<std::string> names;

private:
    ConnectionPtr connection_;
};

template <typename T>
std::shared_ptr<T> make(const std::string& name = {}) {
    auto instance = std::make_shared<T>();
    if (!name.empty()) instance->setName(name);
    return instance;
}

// Sets a property through its reflection row, as scripts, files and replication do.
inline std::string setProperty(Instance& instance, std::string_view property, const Value& value) {
    const PropertyDescriptor* row = instance.classDescriptor().findProperty(property);
    if (!row || !row->set) return "no such settable property";
    return row->set(instance, value);
}

inline Value getProperty(const Instance& instance, std::string_view property) {
    const PropertyDescriptor* row = instance.classDescriptor().findProperty(property);
    return row ? row->get(instance) : Value{};
}

inline std::vector<std::string> childNames(const Instance& instance) {
    std::vector<std::string> names;
    for (const InstancePtr& child : instance.children()) names.push_back(child->name());
    return names;
}

}  // namespace orvane
