/*
 * Sets up a headless game in a fixed order: seed, clock and saved text go into the ports, the
 * scene is built over them, and the driver comes last, before the optional boot.
 */
#include "harness/harness.h"

#include "state/data_manager.h"

namespace qb::test {

Harness::Harness(HarnessOptions options) {
    // A test that died half-way must not leak its links into this one.
    ports.random.Seed(options.seed);
    ports.clock.Set(options.start);
    if (options.saveText) ports.prefs.SetString(DataManager::SAVE_KEY, *options.saveText);
    Ports view = ports.View();
    // Only this view gets the other client; the scripted one in ports stays as it is.
    if (options.http != nullptr) view.http = options.http;
    scene = BuildGameScene(view);
    driver = std::make_unique<HeadlessDriver>(*scene, ports);
    if (options.boot) Boot();
}

Harness::~Harness() {
    // The driver was built on the scene, so it goes first.
    driver.reset();
    scene.reset();
}

void Harness::Boot() { scene->Boot(); }

bool Harness::Shown(const std::string& name) const {
    Element* element = Find(name);
    return element != nullptr && element->ActiveInHierarchy();
}

std::string Harness::TextOf(const std::string& name) const {
    Element* element = Find(name);
    if (element == nullptr || !element->text) return "";
    return element->text->value;
}

}  // namespace qb::test
