#pragma once

// The game state on its own: a scene holding only the GameManager element,
// built as the game builds it but with a catalogue of any size. Load and
// repair are checked here, where no other component touches the record.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "adapters/headless/headless_ports.h"
#include "rules/objects_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"
#include "record/serializer.h"

namespace qb::test {

inline DateTime At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0, int ms = 0) {
    return *DateTime::FromCivil(y, mo, d, h, mi, s, ms);
}

struct StateScene {
    explicit StateScene(std::optional<std::string> saveText = std::nullopt, size_t tiers = 30,
                        DateTime now = At(2026, 3, 5)) {
        ports.clock.Set(now);
        if (saveText) ports.prefs.SetString(DataManager::SAVE_KEY, *saveText);
        scene = std::make_unique<Scene>(ports.View());
        Element* gameManager = scene->CreateElement("GameManager");
        manager = scene->AddComponent<DataManager>(gameManager);
        Game(*scene).economy = Economy::Default();
        catalogue = &Game(*scene).economy.catalogue;
        catalogue->objects = ObjectsManager::DefaultCatalogue();
        catalogue->objects.resize(tiers, ObjectInfo{"Tier", "Phone", "phone_x"});
        scene->Boot();
    }
    Data& data() { return manager->data; }

    HeadlessPorts ports;
    std::unique_ptr<Scene> scene;
    DataManager* manager = nullptr;
    ObjectsManager* catalogue = nullptr;
};

inline std::string SaveTextOf(const Data& data) { return EncodeSaveText(data); }

}  // namespace qb::test
