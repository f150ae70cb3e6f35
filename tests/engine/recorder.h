#pragma once

// A component that writes each lifecycle step it receives into a shared
// journal, so tests can check the order of steps across components.

#include <string>
#include <vector>

#include "engine/scene.h"

namespace qb::test {

using Journal = std::vector<std::string>;

class Recorder : public Component {
public:
    Recorder(std::string tag, Journal* journal) : tag_(std::move(tag)), journal_(journal) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update(float) override {
        ++updates;
        if (logUpdates) Note("Update");
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }

    int updates = 0;
    bool logUpdates = false;

private:
    void Note(const std::string& step) { journal_->push_back(tag_ + "." + step); }
    std::string tag_;
    Journal* journal_;
};

// Steps of one tag, in order.
inline std::vector<std::string> StepsOf(const Journal& j, const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& line : j) {
        if (line.rfind(tag + ".", 0) == 0) out.push_back(line.substr(tag.size() + 1));
    }
    return out;
}

inline long IndexOf(const Journal& j, const std::string& line) {
    for (size_t i = 0; i < j.size(); ++i) {
        if (j[i] == line) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace qb::test
