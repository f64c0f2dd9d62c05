#pragma once
// Signing the Publish window in for tests: the form filled in as a user would, the request sent and
// its answer applied.

#include <string_view>

#include "editor/components/hub/publish_window.h"

namespace orvane::editor {

inline void signInWith(PublishWindow& window, std::string_view hub, std::string_view user, std::string_view password) {
    copyToBuffer(window.hubAddress, sizeof window.hubAddress, hub);
    copyToBuffer(window.userName, sizeof window.userName, user);
    copyToBuffer(window.password, sizeof window.password, password);
    window.signIn();
    window.finishTask();
}

}  // namespace orvane::editor
