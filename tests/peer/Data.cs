// The save record as the other platform declares it. Built into an assembly
// named after the library the game writes, so that the stream's type names
// resolve to this class with no help from the peer.

using System;
using System.Collections.Generic;

[Serializable]
public class Data
{
    public double coins;
    public int gems;
    public int highestTier;
    public string lastOnline;
    public List<int> tiersOwned;
    public List<bool> specialsOwned;
    public int[] tiersBought;
    public List<int> boxesOnBoard;
    public int pendingGoldenBoxes;
    public List<int> goldenBoxesOnBoard;
    public float doubleRewardDuration;
    public float quintupleRewardDuration;
    public string lastDailyRewardRedeemed;
    public int dailyRewardStreak;
    public string lastSpinRedeemed;
    public string lastPremiumRedeemed;
    public int tutorialStage;
    public int spinsToday;
    public bool soundOn;
    public bool musicOn;
    public bool unlimitedMoney;
    public int mergedToday;
    public bool mergeTaskRedeemed;
    public int watchedAdsToday;
    public bool adsTaskRedeemed;
    public int[] tierAmountGotCount;
    public int[] tierTaskRedeemed;
    public double earnings;
    public string username;
}
