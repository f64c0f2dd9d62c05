#pragma once
// What a game's scripts hear from its UserInputService, for tests of what forwards input to a game:
// every InputBegan and InputEnded as "began|ended KeyCode UserInputType gameProcessed", in order.

#include <string>
#include <vector>

#include "engine/core/input.h"

namespace orvane {

struct InputLog {
    std::vector<std::string> lines;
    std::vector<ConnectionPtr> connections;

    explicit InputLog(UserInputService& input) {
        auto record = [this](const char* what) {
            return [this, what](const ValueList& args) {
                const ValueTable& object = *std::get<TablePtr>(args.at(0));
                std::string line = what;
                for (const char* key : {"KeyCode", "UserInputType"}) {
                    for (const auto& [k, v] : object.entries) {
                        if (std::get_if<std::string>(&k) && std::get<std::string>(k) == key) {
                            line += " " + std::get<std::string>(v);
                        }
                    }
                }
                line += std::get<bool>(args.at(1)) ? " true" : " false";
                lines.push_back(line);
            };
        };
        connections.push_back(input.InputBegan.connect(record("began")));
        connections.push_back(input.InputEnded.connect(record("ended")));
    }
};

}  // namespace orvane
