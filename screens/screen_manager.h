#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "state/game_links.h"

namespace qb {

class Element;

// A screen that navigation opens by its identifier, as its builder describes
// it: the level it needs (0: none; below it the player is told what unlocks
// it), the panels it closes before and after it shows, and what runs once it
// is shown. On the way back: the screen it returns to when it was opened from
// there, and whether it announced a reward (its closing starts the read-outs'
// count-ups and leaves the shop open, then runs `onClose`).
struct ScreenEntry {
    int32_t levelRequired = 0;
    std::vector<std::string> hidesFirst;
    std::vector<std::string> hidesAfter;
    std::function<void()> onOpen;
    std::string returnsTo;
    bool announcesReward = false;
    std::function<void()> onClose;
};

// Opens the panels laid over the board by their identifier, refuses features
// that are still locked, and closes panels again on the way back.
class ScreenManager : public Component {
public:

    // Identifiers of the screen the player is on and of the one before the
    // last change ("main" is the board).
    std::string currentScreen = "main";
    std::string previousScreen = "main";

    // The panels that navigation shows and hides. The shop panel is first:
    // GoBack leaves it alone except when going back to the board.
    std::vector<Element*> screens;

    // Read only: a running spin blocks all navigation. Null: not spinning.
    ISpinScreen* spinScreen = nullptr;
    IGemsCountUp* gemsDisplayManager = nullptr;
    ICoinsCountUp* earningManager = nullptr;
    IFloatingPresent* presentManager = nullptr;
    ITaskList* taskManager = nullptr;

    void Awake() override;
    void Update(float dt) override;  // polls the back key
    float SecondsUntilChange() const override;
    ~ScreenManager() override;

    void GoToScreen(const std::string& screen);
    void GoBack();

    // The panel shown for an identifier ("shop", "spin", ..., and "offline"
    // for the offline-income panel); nullptr when none is wired. Setting a
    // panel also puts it into `screens` (the shop in front).
    Element* Panel(const std::string& id) const;
    void SetPanel(const std::string& id, Element* panel);
    // A screen that GoToScreen opens: its panel (as SetPanel) and how.
    // Identifiers without an entry are only recorded as the current screen.
    void AddScreen(const std::string& id, Element* panel, ScreenEntry entry = {});
    // Identifiers of the panels shown now, in the order of `screens`.
    std::vector<std::string> ShownPanels() const;

    // Log line of the spinning guard.
    static constexpr const char* SPINNING_LOG = "Cannot go back while spinning!";

private:
    bool SpinningGuard();
    void Show(const std::string& id);
    void Hide(const std::string& id);
    void StartCountUps();
    std::map<std::string, Element*> panels_;
    std::map<std::string, ScreenEntry> entries_;
};

}  // namespace qb
