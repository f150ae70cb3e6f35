/*
 * Keeps the visible gem read-outs in step with the balance and counts granted gems up. A
 * GemsChanged event with a positive amount only raises pendingAmount; StartLerping then lets
 * Update shrink it linearly to zero while the read-outs show the balance minus what is left. Other
 * changes are written at once. Awake must publish the manager before a read-out is enabled,
 * because one that finds no manager doesn't register.
 */
#include "income/gems_display_manager.h"
#include "state/game_context.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "income/income_support.h"
#include "engine/element.h"
#include "engine/scene.h"
#include "state/data_manager.h"

namespace qb {

namespace {

// Truncated toward zero; amounts beyond the 32-bit range are held at its ends.
int32_t TruncateToInt(double value) {
    // NaN fails both comparisons below, and casting it or an out-of-range double to int32_t is
    // undefined.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t ClampToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void GemsDisplayManager::Awake() {
    Game(*this).gemsDisplayManager = this;
    gemsChanged_ = Game(*this).events.On<GemsChanged>(listen::GEMS_DISPLAY, [this](const GemsChanged& e) {
        // Nothing is redrawn here, so the read-outs keep the old number until the count-up starts.
        if (e.amount >= 1) {
            AddPendingGems(e.amount);
        } else {
            RefreshAll();
        }
    });
}

GemsDisplayManager::~GemsDisplayManager() {
    Detach(Game(*this).gemsDisplayManager, this);
}

void GemsDisplayManager::Start() { RefreshAll(); }

void GemsDisplayManager::RefreshAll() {
    int32_t gems = Game(*this).dataManager->GetGems();
    for (GemTextUpdater* display : gemsDisplays) display->Refresh(gems);
}

void GemsDisplayManager::StartLerping() {
    startTime = static_cast<float>(GetScene()->TimeSinceStart());
    gemsLerping = true;
    // Update works from this fixed start rather than from its last result, so the pace doesn't
    // depend on the frame rate.
    startAmount = pendingAmount;
}

void GemsDisplayManager::AddPendingGems(int amount) { pendingAmount += amount; }

void GemsDisplayManager::Update(float /*dt*/) {
    float now = static_cast<float>(GetScene()->TimeSinceStart());
    // f is 1 after 1.5 seconds, when the pending gems reach zero, but the flag stays up until f is
    // 1.5, which is 2.25 seconds after the start.
    float f = (now - startTime) / duration;
    // Compared with the duration itself: the exact balance keeps being
    // written for a while after the line has reached it.
    if (f < duration && gemsLerping) {
        float c = std::clamp(f, 0.0f, 1.0f);
        pendingAmount = static_cast<double>(static_cast<float>(startAmount) * (1.0f - c));
        // Subtracted in 64 bits so that it can't overflow before the clamp. With a balance of 100
        // and 25 gems pending at the start, halfway leaves 12.5, cut to 12, and 88 is shown.
        int32_t shown = ClampToInt(static_cast<int64_t>(Game(*this).dataManager->GetGems()) -
                                   TruncateToInt(pendingAmount));
        for (GemTextUpdater* display : gemsDisplays) display->Refresh(shown);
    } else {
        gemsLerping = false;
    }
}

void GemsDisplayManager::Register(GemTextUpdater* display) {
    if (display == nullptr) return;
    // Enabling twice must not list a read-out twice.
    if (std::find(gemsDisplays.begin(), gemsDisplays.end(), display) == gemsDisplays.end()) {
        gemsDisplays.push_back(display);
    }
}

void GemsDisplayManager::Unregister(GemTextUpdater* display) {
    // Removing one that isn't listed does nothing, so OnDisable and the destructor may both call
    // this.
    gemsDisplays.erase(std::remove(gemsDisplays.begin(), gemsDisplays.end(), display),
                       gemsDisplays.end());
}

void GemTextUpdater::OnEnable() {
    if (Game(*this).gemsDisplayManager != nullptr) Game(*this).gemsDisplayManager->Register(this);
    // Shows the full balance, pending gems included; a running count-up overwrites it at its next
    // Update.
    if (Game(*this).dataManager != nullptr) Refresh(Game(*this).dataManager->GetGems());
}

void GemTextUpdater::OnDisable() {
    if (Game(*this).gemsDisplayManager != nullptr) Game(*this).gemsDisplayManager->Unregister(this);
}

GemTextUpdater::~GemTextUpdater() {
    // The manager holds plain pointers, and one left behind would be used by its next refresh.
    if (Game(*this).gemsDisplayManager != nullptr) Game(*this).gemsDisplayManager->Unregister(this);
}

void GemTextUpdater::Refresh(int amount) {
    bool unlimited = Game(*this).dataManager != nullptr && Game(*this).dataManager->data.unlimitedMoney;
    SetText(gemsTxt, unlimited ? std::string("UNLIMITED") : std::to_string(amount));
}

void GemTextUpdater::Refresh() { Refresh(Game(*this).dataManager->GetGems()); }

float GemsDisplayManager::SecondsUntilChange() const { return gemsLerping ? 0.0f : NOTHING_DUE; }

}  // namespace qb
