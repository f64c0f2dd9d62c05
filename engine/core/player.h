#pragma once
// A connected user, a child of the Players service. Scripts cannot create one by name; the
// network server makes one for each player it accepts.

#include "engine/core/instance.h"

namespace orvane {

class Player final : public Instance {
public:
    Player();
    ~Player() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

}  // namespace orvane
