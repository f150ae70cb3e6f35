#include "income/gems_display_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "income/income_support.h"
#include "platform/engine/element.h"
#include "platform/engine/scene.h"
#include "state/data_manager.h"

namespace qb {

GemsDisplayManager* GemsDisplayManager::instance = nullptr;

namespace {

// Truncated toward zero; amounts beyond the 32-bit range are held at its ends.
int32_t TruncateToInt(double value) {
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
    instance = this;
    GameLinks::Get().gemsDisplay = this;
}

GemsDisplayManager::~GemsDisplayManager() {
    if (instance == this) instance = nullptr;
    if (GameLinks::Get().gemsDisplay == this) GameLinks::Get().gemsDisplay = nullptr;
}

void GemsDisplayManager::Start() { RefreshAll(); }

void GemsDisplayManager::RefreshAll() {
    int32_t gems = DataManager::GetGems();
    for (GemTextUpdater* display : gemsDisplays) display->Refresh(gems);
}

void GemsDisplayManager::StartLerping() {
    startTime = static_cast<float>(GetScene()->TimeSinceStart());
    gemsLerping = true;
    startAmount = pendingAmount;
}

void GemsDisplayManager::AddPendingGems(int amount) { pendingAmount += amount; }

void GemsDisplayManager::Update(float /*dt*/) {
    float now = static_cast<float>(GetScene()->TimeSinceStart());
    float f = (now - startTime) / duration;
    // Compared with the duration itself: the exact balance keeps being
    // written for a while after the line has reached it.
    if (f < duration && gemsLerping) {
        float c = std::clamp(f, 0.0f, 1.0f);
        pendingAmount = static_cast<double>(static_cast<float>(startAmount) * (1.0f - c));
        int32_t shown = ClampToInt(static_cast<int64_t>(DataManager::GetGems()) -
                                   TruncateToInt(pendingAmount));
        for (GemTextUpdater* display : gemsDisplays) display->Refresh(shown);
    } else {
        gemsLerping = false;
    }
}

void GemsDisplayManager::Register(GemTextUpdater* display) {
    if (display == nullptr) return;
    if (std::find(gemsDisplays.begin(), gemsDisplays.end(), display) == gemsDisplays.end()) {
        gemsDisplays.push_back(display);
    }
}

void GemsDisplayManager::Unregister(GemTextUpdater* display) {
    gemsDisplays.erase(std::remove(gemsDisplays.begin(), gemsDisplays.end(), display),
                       gemsDisplays.end());
}

void GemTextUpdater::OnEnable() {
    if (GemsDisplayManager::instance != nullptr) GemsDisplayManager::instance->Register(this);
    if (DataManager::instance != nullptr) Refresh(DataManager::GetGems());
}

void GemTextUpdater::OnDisable() {
    if (GemsDisplayManager::instance != nullptr) GemsDisplayManager::instance->Unregister(this);
}

GemTextUpdater::~GemTextUpdater() {
    if (GemsDisplayManager::instance != nullptr) GemsDisplayManager::instance->Unregister(this);
}

void GemTextUpdater::Refresh(int amount) {
    bool unlimited = DataManager::instance != nullptr && DataManager::instance->data.unlimitedMoney;
    SetText(gemsTxt, unlimited ? std::string("UNLIMITED") : std::to_string(amount));
}

void GemTextUpdater::Refresh() { Refresh(DataManager::GetGems()); }

}  // namespace qb
