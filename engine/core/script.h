#pragma once
// Scripts hold Luau source: Scripts run on the server (or offline), LocalScripts on a client. The
// script runtime decides which ones run; these classes only hold the text.

#include <string>

#include "engine/core/instance.h"

namespace orvane {

// The common base of Script and LocalScript; it cannot be made by name.
class BaseScript : public Instance {
public:
    ~BaseScript() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    const std::string& source() const { return source_; }
    void setSource(std::string source);

protected:
    explicit BaseScript(std::string initialName);

private:
    std::string source_;
};

class Script final : public BaseScript {
public:
    Script();
    ~Script() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class LocalScript final : public BaseScript {
public:
    LocalScript();
    ~LocalScript() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

}  // namespace orvane
