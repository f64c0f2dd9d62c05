#pragma once
// Helpers shared by the instance-tree tests.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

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

// A new instance of T with the name, parented under parent (the test fails where that is refused).
template <typename T>
std::shared_ptr<T> add(const InstancePtr& parent, const std::string& name) {
    auto instance = std::make_shared<T>();
    instance->setName(name);
    EXPECT_EQ(instance->setParent(parent), "");
    return instance;
}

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

// One assignment through a property row: the value given, the value read back, and whether a
// default object reports a change.
struct RowCase {
    const char* property;
    Value in;
    Value stored;
    bool changes;
};

// Each case sets its property on a fresh object twice: the first assignment stores the rule's
// result and fires Changed once when that differs from the default; the second fires nothing.
template <typename T>
void expectRowCases(std::initializer_list<RowCase> cases) {
    for (const RowCase& c : cases) {
        auto object = std::make_shared<T>();
        ChangeLog changes(*object);
        EXPECT_EQ(setProperty(*object, c.property, c.in), "") << c.property;
        EXPECT_EQ(getProperty(*object, c.property), c.stored) << c.property;
        EXPECT_EQ(setProperty(*object, c.property, c.in), "") << c.property;
        EXPECT_EQ(changes.names, c.changes ? std::vector<std::string>{c.property} : std::vector<std::string>{})
            << c.property;
    }
}

// The names of a descriptor's own property rows, in order.
inline std::vector<std::string_view> rowNames(const ClassDescriptor& descriptor) {
    std::vector<std::string_view> names;
    for (const PropertyDescriptor& row : descriptor.properties) names.push_back(row.name);
    return names;
}

// Runs the function on a thread with a 256 KiB stack, so that a walk that recurses once per tree
// level fails on a tree of modest size.
inline void runOnSmallStack(const std::function<void()>& function) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&function)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

inline std::vector<std::string> childNames(const Instance& instance) {
    std::vector<std::string> names;
    for (const InstancePtr& child : instance.children()) names.push_back(child->name());
    return names;
}

}  // namespace orvane
