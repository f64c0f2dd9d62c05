#pragma once
// Three items bob sells, as the fake hub's store lists them: a shirt for 30 coins, a free
// accessory and a face for 500.

#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::test {

inline std::vector<nlohmann::json> bobsItems() {
    return {
        {{"id", 11}, {"type", "shirt"}, {"name", "Red tee"}, {"creator", "bob"}, {"seller", "bob"},
         {"texture", "asset://11"}, {"price", 30}, {"sales", 4}},
        {{"id", 12}, {"type", "accessory"}, {"name", "Top hat"}, {"creator", "bob"}, {"seller", "bob"},
         {"model", "asset://12"}, {"price", 0}, {"sales", 9}},
        {{"id", 13}, {"type", "face"}, {"name", "Grin"}, {"creator", "bob"}, {"seller", "bob"},
         {"texture", "asset://13"}, {"price", 500}, {"sales", 1}},
    };
}

}  // namespace orvane::test
