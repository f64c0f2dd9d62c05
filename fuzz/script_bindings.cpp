// Runs arbitrary bytes as a game's server script, against a tree with parts, a remote event and a
// player, through start, a few steps and engine signals that carry values into script handlers:
// whatever the script passes to the engine API must end in a result or a script error, never in a
// crash, and no error may escape the runtime.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/remote_event.h"
#include "engine/core/script.h"
#include "engine/script/script_runtime.h"

namespace {

using namespace orvane;

class AcceptingHooks : public NetworkHooks {
public:
    std::string fireServer(RemoteEvent&, ValueList) override { return {}; }
    std::string fireClient(RemoteEvent&, Player&, ValueList) override { return {}; }
    std::string fireAllClients(RemoteEvent&, ValueList args) override {
        // Sent values come back, as they would from a peer.
        echoes.push_back(std::move(args));
        return {};
    }
    std::vector<ValueList> echoes;
};

template <typename T>
std::shared_ptr<T> add(const InstancePtr& parent, const char* name) {
    auto instance = std::make_shared<T>();
    instance->setName(name);
    (void)instance->setParent(parent);
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AcceptingHooks hooks;
    auto game = DataModel::create();
    game->setRole(NetworkRole::Server);
    game->setNetworkHooks(&hooks);
    auto part = add<Part>(game->workspace(), "Part");
    add<Part>(part, "Child");
    auto remote = add<RemoteEvent>(game->workspace(), "Remote");
    auto player = add<Player>(game->players(), "Player1");
    player->setClubs({{1, ClubRole::Owner}});
    auto script = add<Script>(game->getService("ServerScriptService"), "Script");
    script->setSource(std::string(reinterpret_cast<const char*>(data), size));

    ScriptLimits limits;
    limits.memoryBytes = 16u << 20;
    limits.timeBudgetSeconds = 0.01;
    limits.maxInstances = 1000;
    limits.maxStringBytes = 4096;
    {
        ScriptRuntime runtime(game, limits);
        runtime.setPrintHandler({});
        runtime.setErrorHandler({});
        runtime.start();
        for (int i = 0; i < 3; ++i) {
            auto table = std::make_shared<ValueTable>();
            table->entries = {{Value{1.0}, Value{part}}, {Value{std::string("k")}, Value{Vec3{1, 2, 3}}}};
            remote->OnServerEvent.fire({Value{player}, Value{TablePtr(table)}, Value{}});
            for (ValueList& echo : hooks.echoes) remote->OnServerEvent.fire(echo);
            hooks.echoes.clear();
            part->setPosition({0, static_cast<float>(i), 0});
            runtime.step(i == 1 ? 1e9 : 1.0 / 60);
        }
    }
    game->setNetworkHooks(nullptr);
    return 0;
}
