#include "screens/screen_manager.h"
#include "state/game_context.h"

#include <algorithm>

#include "engine/element.h"
#include "engine/scene.h"
#include "screens/info_panel.h"
#include "state/data_manager.h"

namespace qb {

namespace {

// The player's level; a scene without game state counts as a new game.
int32_t PlayerLevel(const Component& self) {
    const DataManager* data = Game(self).dataManager;
    return data ? data->GetLevel() : 1;
}

}  // namespace

void ScreenManager::Awake() { Game(*this).screenManager = this; }

ScreenManager::~ScreenManager() {
    Detach(Game(*this).screenManager, this);
}

void ScreenManager::Update(float) {
    // The back key never leaves the game: on the board it changes nothing.
    if (Scene* scene = GetScene(); scene && scene->BackPressedThisFrame()) GoBack();
}

Element* ScreenManager::Panel(const std::string& id) const {
    auto it = panels_.find(id);
    return it == panels_.end() ? nullptr : it->second;
}

// The old panel leaves `screens` before the new one enters, so setting the same panel again for an
// id does not list it twice. A null panel unwires the id: it is gone from both the map and the
// list.
void ScreenManager::SetPanel(const std::string& id, Element* panel) {
    if (Element* old = Panel(id)) {
        screens.erase(std::remove(screens.begin(), screens.end(), old), screens.end());
    }
    if (!panel) {
        panels_.erase(id);
        return;
    }
    panels_[id] = panel;
    if (id == "shop") {
        screens.insert(screens.begin(), panel);
    } else {
        screens.push_back(panel);
    }
}

std::vector<std::string> ScreenManager::ShownPanels() const {
    std::vector<std::string> shown;
    for (Element* panel : screens) {
        // A panel that is active itself but sits under a hidden parent does not count as shown.
        if (!panel || !panel->ActiveInHierarchy()) continue;
        for (const auto& [id, p] : panels_) {
            if (p == panel) shown.push_back(id);
        }
    }
    return shown;
}

bool ScreenManager::SpinningGuard() {
    if (currentScreen == "spin" && spinScreen && spinScreen->IsStarted()) {
        if (Log* log = GetPorts().log) log->Info(SPINNING_LOG);
        return true;
    }
    return false;
}

void ScreenManager::Show(const std::string& id) {
    if (Element* panel = Panel(id)) panel->SetActive(true);
}

void ScreenManager::Hide(const std::string& id) {
    if (Element* panel = Panel(id)) panel->SetActive(false);
}

void ScreenManager::StartCountUps() {
    if (gemsDisplayManager) gemsDisplayManager->StartLerping();
    if (earningManager) earningManager->LerpCoins();
}

void ScreenManager::GoToScreen(const std::string& screen) {
    if (SpinningGuard()) return;
    if (screen == "main") {
        GoBack();
        return;
    }
    // Recorded before the unlock test: a refused or unknown screen is the
    // current one all the same.
    previousScreen = currentScreen;
    currentScreen = screen;

    auto it = entries_.find(screen);
    // Anything else ("featureunlock" among them) is only recorded.
    if (it == entries_.end()) return;
    const ScreenEntry& entry = it->second;
    if (entry.levelRequired > 0 && PlayerLevel(*this) < entry.levelRequired) {
        ShowInfo(*this, "Get Lv." + std::to_string(entry.levelRequired) + " Phone to unlock");
        return;
    }
    for (const std::string& id : entry.hidesFirst) Hide(id);
    Show(screen);
    for (const std::string& id : entry.hidesAfter) Hide(id);
    if (entry.onOpen) entry.onOpen();
}

void ScreenManager::AddScreen(const std::string& id, Element* panel, ScreenEntry entry) {
    SetPanel(id, panel);
    entries_[id] = std::move(entry);
}

void ScreenManager::GoBack() {
    if (SpinningGuard()) return;
    Element* shop = Panel("shop");
    // A copy: hiding a panel may run code that rewires the list.
    std::vector<Element*> panels = screens;
    for (Element* panel : panels) {
        if (panel && panel != shop) panel->SetActive(false);
    }

    auto it = entries_.find(currentScreen);
    const ScreenEntry* entry = it == entries_.end() ? nullptr : &it->second;
    if (entry && !entry->returnsTo.empty() && previousScreen == entry->returnsTo) {
        // Back to the screen that paid the reward, the count-ups running.
        StartCountUps();
        Show(entry->returnsTo);
        previousScreen = currentScreen;
        currentScreen = entry->returnsTo;
    } else if (entry && entry->announcesReward) {
        // Opened over the shop, the shop stays: the next back closes it.
        StartCountUps();
        if (entry->onClose) entry->onClose();
        previousScreen = currentScreen;
        currentScreen = "main";
    } else {
        previousScreen = currentScreen;
        currentScreen = "main";
        if (shop) shop->SetActive(false);
    }
}

// The back key comes from the player, which wakes the game anyway.
float ScreenManager::SecondsUntilChange() const { return NOTHING_DUE; }

}  // namespace qb
