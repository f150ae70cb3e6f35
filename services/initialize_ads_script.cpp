/*
 * On Awake, takes the game identifier and test flag from the settings, with the scene's values as
 * defaults, and starts the ad service if present.
 */
#include "services/initialize_ads_script.h"

#include "engine/ports.h"

namespace qb {

void InitializeAdsScript::Awake() {
    if (fromSettings) {
        if (Settings* settings = GetPorts().settings) {
            gameId = settings->GetString(settings::ADS_GAME_ID, gameId);
            testMode = settings->GetBool(settings::ADS_TEST_MODE, testMode);
        }
    }
    Initialize();
}

void InitializeAdsScript::Initialize() {
    if (AdService* ads = GetPorts().ads) ads->Initialize(gameId, testMode);
}

}  // namespace qb
