// The other side of the save stream:
//   read FILE        deserializes the save text in FILE and prints the record
//   write FILE       serializes a record of its own to FILE and prints it
//   echo IN OUT      reads IN and serializes what it read to OUT
// Printed: one "name=value" line per member; doubles and floats as their
// bits in hex, texts as the Base64 of their UTF-8, lists comma-separated.

using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

static class PeerTool
{
    static readonly string[] Members = {
        "coins", "gems", "highestTier", "lastOnline", "tiersOwned", "specialsOwned", "tiersBought",
        "boxesOnBoard", "pendingGoldenBoxes", "goldenBoxesOnBoard", "doubleRewardDuration",
        "quintupleRewardDuration", "lastDailyRewardRedeemed", "dailyRewardStreak", "lastSpinRedeemed",
        "lastPremiumRedeemed", "tutorialStage", "spinsToday", "soundOn", "musicOn", "unlimitedMoney",
        "mergedToday", "mergeTaskRedeemed", "watchedAdsToday", "adsTaskRedeemed", "tierAmountGotCount",
        "tierTaskRedeemed", "earnings", "username" };

    static string Show(object v)
    {
        if (v == null) return "null";
        if (v is double) return BitConverter.DoubleToInt64Bits((double)v).ToString("x16");
        if (v is float) return BitConverter.ToInt32(BitConverter.GetBytes((float)v), 0).ToString("x8");
        if (v is int) return ((int)v).ToString();
        if (v is bool) return (bool)v ? "true" : "false";
        if (v is string) return "text:" + Convert.ToBase64String(Encoding.UTF8.GetBytes((string)v));
        var parts = new List<string>();
        foreach (object item in (System.Collections.IEnumerable)v) parts.Add(Show(item));
        return "[" + string.Join(",", parts.ToArray()) + "]";
    }

    static void Print(Data d)
    {
        foreach (string name in Members)
        {
            FieldInfo f = typeof(Data).GetField(name);
            Console.Out.Write(name + "=" + Show(f.GetValue(d)) + "\n");
        }
    }

    static Data Read(string file)
    {
        byte[] bytes = Convert.FromBase64String(File.ReadAllText(file).Trim());
        object o = new BinaryFormatter().Deserialize(new MemoryStream(bytes));
        return (Data)o;
    }

    static void Write(string file, Data d)
    {
        var stream = new MemoryStream();
        new BinaryFormatter().Serialize(stream, d);
        File.WriteAllText(file, Convert.ToBase64String(stream.ToArray()));
    }

    // Values no new record has, in every member, and the shapes a running
    // game leaves behind: a list with spare room that was changed after it
    // was built, one text object in two members, an absent array.
    static Data Sample()
    {
        var d = new Data();
        d.coins = 123456789.125;
        d.gems = -2147483648;
        d.highestTier = 17;
        d.lastOnline = "31/01/2024 23:59:58";
        d.tiersOwned = new List<int>();
        for (int i = 0; i < 13; i++) d.tiersOwned.Add(i % 3 == 0 ? -1 : i);
        d.tiersOwned.RemoveAt(12);
        d.specialsOwned = new List<bool>();
        for (int i = 0; i < 12; i++) d.specialsOwned.Add(i == 4 || i == 11);
        d.tiersBought = new int[] { 5, 0, 2147483647, 3 };
        d.boxesOnBoard = new List<int>(new int[] { 2, -1, -1 });
        d.pendingGoldenBoxes = 6;
        d.goldenBoxesOnBoard = new List<int>();
        d.doubleRewardDuration = 0.1f;
        d.quintupleRewardDuration = 1799.75f;
        d.lastDailyRewardRedeemed = "30/01/2024 08:00:00";
        d.dailyRewardStreak = 6;
        d.lastSpinRedeemed = d.lastOnline;
        d.lastPremiumRedeemed = null;
        d.tutorialStage = 9;
        d.spinsToday = 2;
        d.soundOn = false;
        d.musicOn = true;
        d.unlimitedMoney = true;
        d.mergedToday = 41;
        d.mergeTaskRedeemed = true;
        d.watchedAdsToday = 3;
        d.adsTaskRedeemed = false;
        d.tierAmountGotCount = new int[30];
        d.tierAmountGotCount[29] = 8;
        d.tierTaskRedeemed = null;
        d.earnings = 1e300;
        d.username = "Spieler_\u00c4\u2713\U0001F600";
        return d;
    }

    static int Main(string[] args)
    {
        try
        {
            if (args.Length == 2 && args[0] == "read") { Print(Read(args[1])); return 0; }
            if (args.Length == 2 && args[0] == "write") { Data d = Sample(); Write(args[1], d); Print(d); return 0; }
            if (args.Length == 3 && args[0] == "echo") { Data d = Read(args[1]); Write(args[2], d); Print(d); return 0; }
            Console.Error.WriteLine("usage: read FILE | write FILE | echo IN OUT");
            return 2;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e.ToString());
            return 1;
        }
    }
}
