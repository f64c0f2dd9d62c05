#pragma once
// What the fake hub keeps of its users' social life: friends and friend requests, blocks, private
// messages, profiles and clubs. Users are named by their account ids (HubUser::id). Tests set it
// up and read it inside FakeHub::withState (the social member of FakeHubState).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

struct FakeMessage {
    double id = 0;
    double from = 0;
    double to = 0;
    std::string body;
    std::string createdAt;  // "YYYY-MM-DDTHH:MM:SSZ"
    bool read = false;
};

struct FakeClubPost {
    double id = 0;
    double author = 0;
    std::string body;
    std::string createdAt;
};

struct FakeClub {
    double id = 0;
    std::string name;
    std::string description;
    std::string icon;  // picture reference served as "icon" ("asset://N"); empty for none
    bool open = true;
    std::map<double, std::string> roles;  // member id -> "owner", "admin" or "member"
    std::vector<double> requests;         // ids asking to join, oldest first
    std::vector<FakeClubPost> posts;      // oldest first (served newest first)
    bool takenDown = false;
};

struct FakeSocial {
    std::set<std::pair<double, double>> friends;  // each pair once, smaller id first
    std::vector<std::pair<double, double>> friendRequests;  // (from, to), oldest first
    std::set<std::pair<double, double>> blocks;             // (blocker, blocked)
    std::set<double> online;
    std::map<double, std::pair<double, std::string>> playing;  // user -> (game id, game name)
    std::vector<FakeMessage> messages;                          // oldest first
    std::map<double, std::string> aboutMe;
    std::map<double, std::string> joinedAt;  // "YYYY-MM-DD"; "2024-03-05" when not set
    std::map<double, FakeClub> clubs;
    double nextMessageId = 1;
    double nextClubId = 1;
    double nextPostId = 1;
    double clubPrice = 50;

    bool areFriends(double a, double b) const;
    void befriend(double a, double b);
    // A message from one user to another, sent now.
    void send(double from, double to, const std::string& body);
    // A club with its owner; returns its id.
    double addClub(FakeClub club, double owner);
};

}  // namespace orvane::test
