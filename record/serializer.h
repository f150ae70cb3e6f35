#pragma once

// The save store: the record as the Base64 text of a binary serialization
// stream (the interchange format a .NET BinaryFormatter reads and writes),
// under a key of the preferences store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datetime.h"
#include "record/data.h"

namespace qb {

class Prefs;

using Bytes = std::vector<uint8_t>;

// The stream of one record, in the member order of Data.
Bytes EncodeSaveStream(const Data& data);
// Reads one record; std::nullopt with `error` set for anything that is not a
// well-formed stream whose root is a Data. Never reads out of bounds, never
// allocates more than the input could hold.
std::optional<Data> DecodeSaveStream(const Bytes& stream, std::string* error);

std::string Base64Encode(const Bytes& bytes);  // RFC 4648, padded, no line breaks
std::optional<Bytes> Base64Decode(std::string_view text);  // strict

std::string EncodeSaveText(const Data& data);
std::optional<Data> DecodeSaveText(const std::string& text, std::string* error);

// A key of the store not yet taken: `prefix` and the time ("yyyyMMdd_HHmmss"),
// then "_2", "_3", ... while that is taken. Saves kept aside go under it.
std::string SpareKey(const Prefs& prefs, const std::string& prefix, const DateTime& when);

class Serializer {
public:
    // Encodes the record, stores the text under `key` and flushes the store.
    static void Save(Prefs& prefs, const std::string& key, const Data& item);
    // The stored record; a new record when the key is absent; std::nullopt
    // with `error` set when the stored text cannot be read.
    static std::optional<Data> Load(const Prefs& prefs, const std::string& key,
                                    std::string* error);
};

}  // namespace qb
