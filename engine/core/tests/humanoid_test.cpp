/*
 * Checks the character and player objects: how Humanoid health, looks and accessories behave, how
 * an Accessory names its body part, and how a Player stores its character and club memberships.
 * Most tests make a fresh object, set values directly or by property name, and compare both the
 * stored value and the Changed events. Two rules run through them: out of range numbers are
 * clamped before they are stored, and storing what is already there reports nothing. Club
 * memberships and accessories also pass through a text form, so their parsing is tested with
 * malformed input.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/player.h"
#include "engine/core/tests/tree_test_util.h"

namespace orvane {
namespace {

using Names = std::vector<std::string>;
using Views = std::vector<std::string_view>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Changed names and Died, in the order they happen.
struct HumanoidLog {
    // Both handlers write to one list, which is what lets a test check the order of Changed and
    // Died. They hold this, so the log must stay where it was built for as long as the humanoid
    // can fire.
    explicit HumanoidLog(Humanoid& h)
        : changed(h.Changed.connect([this](const ValueList& a) { events.push_back(std::get<std::string>(a.at(0))); })),
          died(h.Died.connect([this](const ValueList& a) {
              EXPECT_TRUE(a.empty());
              events.push_back("Died");
          })) {}
    Names events;
    ConnectionPtr changed, died;
};

TEST(Humanoid, DefaultsAndRowOrder) {
    auto h = make<Humanoid>();
    EXPECT_EQ(h->name(), "Humanoid");
    EXPECT_EQ(h->walkSpeed(), 16);
    EXPECT_EQ(h->jumpHeight(), 7.2);
    EXPECT_EQ(h->health(), 100);
    EXPECT_EQ(h->maxHealth(), 100);
    const Color skin{0.92f, 0.82f, 0.71f, 1}, torso{0.25f, 0.62f, 0.62f, 1}, legs{0.23f, 0.26f, 0.31f, 1};
    EXPECT_EQ(h->headColor(), skin);
    EXPECT_EQ(h->leftArmColor(), skin);
    EXPECT_EQ(h->rightArmColor(), skin);
    EXPECT_EQ(h->torsoColor(), torso);
    EXPECT_EQ(h->leftLegColor(), legs);
    EXPECT_EQ(h->rightLegColor(), legs);
    EXPECT_EQ(h->shirt(), "");
    EXPECT_EQ(h->pants(), "");
    EXPECT_EQ(h->face(), "orvane://smile");
    EXPECT_EQ(h->accessories(), "");
    // The leg rows come before the arm rows.
    EXPECT_EQ(rowNames(Humanoid::staticDescriptor()),
              (Views{"WalkSpeed", "JumpHeight", "Health", "MaxHealth", "HeadColor", "TorsoColor", "LeftLegColor",
                     "RightLegColor", "LeftArmColor", "RightArmColor", "Shirt", "Pants", "Face", "Accessories"}));
    EXPECT_EQ(Humanoid::staticDescriptor().events.at(0).name, "Died");
}

TEST(Humanoid, RowsStoreTheirRule) {
    // The last value tells whether the case counts as a change from a new object's default. Health
    // 150 is clamped to the default maximum of 100, which it already holds, hence false. Colours
    // and accessory text are stored as given, with no clamping or trimming.
    expectRowCases<Humanoid>({
        {"WalkSpeed", Value{2000.0}, Value{1000.0}, true},
        {"WalkSpeed", Value{-3.0}, Value{0.0}, true},
        {"JumpHeight", Value{-1.0}, Value{0.0}, true},
        {"JumpHeight", Value{7.2}, Value{7.2}, false},
        {"Health", Value{150.0}, Value{100.0}, false},
        {"Health", Value{40.0}, Value{40.0}, true},
        {"MaxHealth", Value{250.0}, Value{250.0}, true},
        {"LeftLegColor", Value{Color{2, -1, 0.5f, 0.25f}}, Value{Color{2, -1, 0.5f, 0.25f}}, true},
        {"Shirt", Value{std::string("asset://5")}, Value{std::string("asset://5")}, true},
        {"Face", Value{std::string()}, Value{std::string()}, true},
        {"Accessories", Value{std::string(" a\tb ")}, Value{std::string(" a\tb ")}, true},
    });
}

TEST(Humanoid, DiedFiresOncePerFallToZero) {
    auto h = make<Humanoid>();
    HumanoidLog log(*h);
    h->setHealth(150);  // clamped to MaxHealth, which it already holds
    // Falls from 100 to 0, the one real change here: Health is reported first, then Died. The
    // calls after it also end at 0, so they change nothing and cause no second death.
    h->setHealth(-5);
    EXPECT_EQ(h->health(), 0);
    h->setHealth(0);
    h->setHealth(-1);
    EXPECT_EQ(log.events, (Names{"Health", "Died"}));

    log.events.clear();
    // Rising above 0 makes a new death possible. The two Health events are for 50 and for 0; the
    // NaN between them leaves no trace.
    h->setHealth(50);
    h->setHealth(kNaN);  // not stored, so not a death
    h->setHealth(0);
    EXPECT_EQ(log.events, (Names{"Health", "Health", "Died"}));

    log.events.clear();
    h->setHealth(-std::numeric_limits<double>::infinity());  // dead already: nothing
    // Infinity is clamped like any large number, so Health becomes the maximum of 100. Unlike NaN
    // it is a usable input.
    h->setHealth(std::numeric_limits<double>::infinity());
    EXPECT_EQ(h->health(), 100);
    EXPECT_EQ(log.events, Names{"Health"});
}

TEST(Humanoid, LoweringMaxHealthLowersHealth) {
    auto h = make<Humanoid>();
    HumanoidLog log(*h);
    // The maximum is stored and reported before Health is pulled down to it, so a handler for
    // MaxHealth runs ahead of the one for Health.
    h->setMaxHealth(40);
    EXPECT_EQ(h->health(), 40);
    EXPECT_EQ(log.events, (Names{"MaxHealth", "Health"}));

    log.events.clear();
    h->setMaxHealth(200);  // raising the maximum leaves Health alone
    EXPECT_EQ(h->health(), 40);
    // A maximum of 0 forces Health from 40 to 0, which counts as a death like any other fall to
    // zero.
    h->setMaxHealth(0);
    EXPECT_EQ(h->health(), 0);
    EXPECT_EQ(log.events, (Names{"MaxHealth", "MaxHealth", "Health", "Died"}));

    auto other = make<Humanoid>();
    other->setMaxHealth(-3);
    EXPECT_EQ(other->maxHealth(), 0);
    EXPECT_EQ(other->health(), 0);
}

TEST(Humanoid, ApplyAvatar) {
    Avatar avatar;
    for (std::size_t i = 0; i < avatar.bodyColors.size(); ++i) {
        // The six colours differ from one another and from the defaults, so a mixed up index
        // shows, and applying them reports a change for each body part.
        avatar.bodyColors[i] = Color{0.1f * static_cast<float>(i), 0, 0, 1};
    }
    avatar.shirt = "asset://1";
    avatar.pants = "asset://2";
    avatar.accessories = {"1", "2"};

    auto h = make<Humanoid>();
    // Set before the change log is attached, so it is not recorded. It gives the avatar's empty
    // face something to replace; without it Face would already be the default and report nothing.
    h->setFace("asset://old");
    ChangeLog changes(*h);
    h->applyAvatar(avatar);
    // The avatar's colours go head, torso, arms, legs, so index 2 is the left arm and index 5 the
    // right leg. The property rows have the legs before the arms, so one order cannot stand in for
    // the other.
    EXPECT_EQ(changes.names, (Names{"HeadColor", "TorsoColor", "LeftArmColor", "RightArmColor", "LeftLegColor",
                                    "RightLegColor", "Shirt", "Pants", "Face", "Accessories"}));
    EXPECT_EQ(h->leftArmColor(), avatar.bodyColors[2]);
    EXPECT_EQ(h->rightLegColor(), avatar.bodyColors[5]);
    EXPECT_EQ(h->face(), "orvane://smile");  // an empty face is the default one
    EXPECT_EQ(h->accessories(), "1 2");

    changes.names.clear();
    h->applyAvatar(avatar);
    EXPECT_TRUE(changes.names.empty());

    struct Case {
        std::vector<std::string> references;
        const char* text;
    };
    // References are joined with spaces. An empty one at the start leaves no gap, while one in the
    // middle leaves two spaces, which does no harm because splitting into ids treats a run of
    // whitespace as one break.
    for (const Case& c : {Case{{"", "x", "y"}, "x y"}, Case{{"x", "", "y"}, "x  y"}, Case{{}, ""}}) {
        avatar.accessories = c.references;
        avatar.face = "asset://face";
        h->applyAvatar(avatar);
        EXPECT_EQ(h->accessories(), c.text);
        EXPECT_EQ(h->face(), "asset://face");
    }
}

TEST(Humanoid, AccessoryIdsSplitAtWhitespaceAndKeepTen) {
    auto h = make<Humanoid>();
    // Twelve ids, of which the first ten are kept. The second "a" is not merged with the first and
    // uses up the tenth place, so "k" and "l" are dropped.
    h->setAccessories("a b\tc\r\nd  e\nf g h i a k l");
    EXPECT_EQ(h->accessoryIds(), (Names{"a", "b", "c", "d", "e", "f", "g", "h", "i", "a"}));
    h->setAccessories(" \t \r\n ");
    EXPECT_TRUE(h->accessoryIds().empty());
    h->setAccessories("one");
    EXPECT_EQ(h->accessoryIds(), Names{"one"});
}

TEST(Humanoid, RootPartIsTheFirstChildOfThatNameWhenItIsAPart) {
    auto h = make<Humanoid>();
    EXPECT_EQ(h->rootPart(), nullptr);  // no parent

    auto model = make<Model>("Character");
    ASSERT_EQ(h->setParent(model), "");
    auto nested = make<Model>("Torso");
    ASSERT_EQ(nested->setParent(model), "");
    ASSERT_EQ(make<Part>("HumanoidRootPart")->setParent(nested), "");
    EXPECT_EQ(h->rootPart(), nullptr);  // children only, not deeper

    auto root = make<Part>("HumanoidRootPart");
    ASSERT_EQ(root->setParent(model), "");
    EXPECT_EQ(h->rootPart(), root);

    auto impostor = make<Model>("HumanoidRootPart");
    // Placed ahead of the real part. The search stops at the first child with the name and then
    // checks its type, so the result is null even though a proper part follows.
    ASSERT_EQ(impostor->setParentAt(model, 0), "");
    EXPECT_EQ(h->rootPart(), nullptr);
}

TEST(Accessory, BodyPartByName) {
    auto accessory = make<Accessory>();
    EXPECT_EQ(std::get<std::string>(getProperty(*accessory, "BodyPart")), "Head");
    EXPECT_EQ(Accessory::staticDescriptor().findProperty("BodyPart")->options,
              (Views{"Head", "Torso", "LeftArm", "RightArm", "LeftLeg", "RightLeg"}));
    // Names match without regard to case and are stored in their standard spelling. "HEAD"
    // therefore equals the default "Head" and is no change.
    expectRowCases<Accessory>({
        {"BodyPart", Value{std::string("leftarm")}, Value{std::string("LeftArm")}, true},
        {"BodyPart", Value{std::string("HEAD")}, Value{std::string("Head")}, false},
    });

    ChangeLog changes(*accessory);
    // A name outside the list gives an error text and leaves the old value, with no Changed event.
    // "Left Arm" fails because spaces are not ignored.
    for (const char* bad : {"Hat", "Left Arm", ""}) {
        EXPECT_EQ(setProperty(*accessory, "BodyPart", Value{std::string(bad)}),
                  "BodyPart must be Head, Torso, LeftArm, RightArm, LeftLeg or RightLeg");
    }
    EXPECT_EQ(accessory->bodyPart(), BodyPart::Head);
    EXPECT_TRUE(changes.names.empty());
    // A cast can produce a value outside the six body parts. Reading the property afterwards must
    // still give a valid name.
    accessory->setBodyPart(static_cast<BodyPart>(9));
    EXPECT_EQ(std::get<std::string>(getProperty(*accessory, "BodyPart")), "Head");
}

TEST(Player, RowsAndScriptAccess) {
    const ClassDescriptor& d = Player::staticDescriptor();
    EXPECT_EQ(rowNames(d), (Views{"UserId", "Character", "Clubs"}));
    const PropertyDescriptor* userId = d.findProperty("UserId");
    // Scripts may read the id but not write it, yet the row has a setter, so setProperty can still
    // store it. Clubs below is closed to scripts in both directions and also keeps its setter.
    EXPECT_TRUE(userId->scriptReadable && !userId->scriptWritable && userId->set);
    const PropertyDescriptor* character = d.findProperty("Character");
    EXPECT_EQ(character->kind, ValueKind::Instance);
    EXPECT_TRUE(character->scriptReadable && !character->scriptWritable && character->set);
    const PropertyDescriptor* clubs = d.findProperty("Clubs");
    EXPECT_TRUE(!clubs->scriptReadable && !clubs->scriptWritable && clubs->set);

    // Clubs text is parsed and written out again, so "junk" holds no membership, comes back empty
    // and counts as no change.
    expectRowCases<Player>({
        {"UserId", Value{42.0}, Value{42.0}, true},
        {"UserId", Value{0.0}, Value{0.0}, false},
        {"Clubs", Value{std::string("12:3 7:1")}, Value{std::string("12:3 7:1")}, true},
        {"Clubs", Value{std::string("junk")}, Value{std::string()}, false},
    });
    auto player = make<Player>();
    EXPECT_EQ(player->name(), "Player");
    EXPECT_FALSE(player->avatar);
}

TEST(Player, CharacterIsAWeakReference) {
    auto player = make<Player>();
    auto model = make<Model>();
    ChangeLog changes(*player);
    player->setCharacter(model);
    player->setCharacter(model);
    EXPECT_EQ(player->character(), model);
    EXPECT_EQ(std::get<InstancePtr>(getProperty(*player, "Character")), model);
    EXPECT_EQ(changes.names, Names{"Character"});

    // The player's reference does not keep the model alive. Its loss sends no Changed event, and
    // the property still reads as an Instance value, one that holds null.
    model.reset();
    EXPECT_EQ(player->character(), nullptr);
    const Value gone = getProperty(*player, "Character");
    ASSERT_EQ(valueKind(gone), ValueKind::Instance);
    EXPECT_EQ(std::get<InstancePtr>(gone), nullptr);
    player->setCharacter(nullptr);  // a reference whose object is gone counts as none
    EXPECT_EQ(changes.names, Names{"Character"});

    // The part lives only until the end of this statement, but it exists while it is being set, so
    // the change is still reported.
    EXPECT_EQ(setProperty(*player, "Character", Value{InstancePtr(make<Part>())}), "");
    EXPECT_EQ(changes.names, (Names{"Character", "Character"}));
}

TEST(PlayerClubs, TextReadsValidTokensOnly) {
    struct Case {
        const char* text;
        std::vector<ClubMembership> clubs;
    };
    // A membership is an id, a colon and a role from 1 to 3; other tokens are skipped without
    // spoiling their neighbours. In the first text only "5:2" qualifies. Characters after the role
    // number are ignored, so "12:2x" counts as 12 with role 2. Cut to 32 bits, 4294967298 would
    // become 2 and pass for an Admin.
    const Case cases[] = {
        {"5:2 x:1 3:0 -4:1 8", {{5, ClubRole::Admin}}},
        {"12:2x 7:1:3", {{12, ClubRole::Admin}, {7, ClubRole::Member}}},
        {" \t12:3\n\v7:1\f\r", {{12, ClubRole::Owner}, {7, ClubRole::Member}}},
        {"1:4 1: :1 1 6:3", {{6, ClubRole::Owner}}},
        // Role numbers beyond 32 bits are invalid rather than wrapped onto a valid role.
        {"9:4294967298 9:-4294967295 9:99999999999999999999999", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto player = make<Player>();
        player->setClubsText(c.text);
        EXPECT_EQ(player->clubs(), c.clubs) << c.text;
    }
}

TEST(PlayerClubs, TextRoundTripsAndKeepsAHundred) {
    auto player = make<Player>();
    // The id 3e9 does not fit a signed 32-bit integer and must be written out in full digits, not
    // in exponent form, for the text to read back as the same club.
    player->setClubs({{12, ClubRole::Owner}, {7, ClubRole::Member}, {3e9, ClubRole::Admin}});
    EXPECT_EQ(player->clubsText(), "12:3 7:1 3000000000:2");
    EXPECT_EQ(std::get<std::string>(getProperty(*player, "Clubs")), "12:3 7:1 3000000000:2");

    ChangeLog changes(*player);
    player->setClubsText(player->clubsText());
    player->setClubs({{12, ClubRole::Owner}, {7, ClubRole::Member}, {3e9, ClubRole::Admin}});
    EXPECT_TRUE(changes.names.empty());
    // Only the role of club 7 differs from the stored list, and that is enough for a change.
    // Emptying the list is the second one.
    player->setClubs({{12, ClubRole::Owner}, {7, ClubRole::Admin}, {3e9, ClubRole::Admin}});
    player->setClubs({});
    EXPECT_EQ(changes.names, (Names{"Clubs", "Clubs"}));
    EXPECT_EQ(player->clubsText(), "");

    std::string many;
    // One more than the limit. The first hundred are kept, so the last stored id is 100, and the
    // trailing space adds nothing.
    for (int i = 1; i <= 101; ++i) many += std::to_string(i) + ":1 ";
    player->setClubsText(many);
    ASSERT_EQ(player->clubs().size(), 100u);
    EXPECT_EQ(player->clubs().back().clubId, 100);
}

TEST(PlayerClubs, RolesAndTheirNames) {
    auto player = make<Player>();
    player->setClubs({{5, ClubRole::Admin}, {9, ClubRole::Owner}, {5, ClubRole::Member}});
    // Club 5 is listed twice, and the earlier entry decides: Admin, which is 2, not Member. An id
    // that is not found gives 0, and so does NaN, which equals no id.
    EXPECT_EQ(player->clubRole(5), 2);  // the first membership with that id
    EXPECT_EQ(player->clubRole(9), 3);
    EXPECT_EQ(player->clubRole(6), 0);
    EXPECT_EQ(player->clubRole(kNaN), 0);

    struct Case {
        std::int32_t role;
        const char* name;
    };
    // Role 0 is what a lookup without a match returns, and its name is Guest. Numbers outside 0..3
    // fall back to the same name.
    for (const Case& c : {Case{0, "Guest"}, Case{1, "Member"}, Case{2, "Admin"}, Case{3, "Owner"}, Case{4, "Guest"},
                          Case{-1, "Guest"}}) {
        EXPECT_EQ(clubRoleName(c.role), c.name) << c.role;
    }
}

}  // namespace
}  // namespace orvane
