// The settings-value scrambler shared by Vellor and Zundel: a running-key XOR
// over the bytes of a Windows-1251 text. Scrambling and unscrambling with the
// same key are inverse; every byte is processed, whatever the length.
//
// The key is a setting, not a constant of the program: the environment
// variable VELLOR_SCRAMBLE_KEY = "start,multiplier,addend" (decimal, each
// 0..65535), read by both programs; without it the defaults below apply.
//
// In an INI file a scrambled value is stored as "HEX:" followed by the
// scrambled bytes in upper-case hex, because the raw bytes may hold CR, LF or
// NUL, which an INI line cannot carry.
//
// This is an obfuscation, not encryption: anyone with the program can undo
// it. What keeps a stored password from other local accounts is the settings
// file's mode (0600).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct ScramblerKey
{
    std::uint16_t startKey = 20871;
    std::uint16_t multiplier = 52845;
    std::uint16_t addend = 22719;

    // The key from VELLOR_SCRAMBLE_KEY, or the defaults when it is unset.
    // A malformed value also gives the defaults and sets *malformed.
    static ScramblerKey fromEnvironment(bool *malformed = nullptr);
    // Parses "start,multiplier,addend"; false on anything else.
    static bool parse(const QString &text, ScramblerKey &key);
};

// out = B xor hi(K); K = (C + K) * multiplier + addend (mod 2^16), C being
// the obfuscated byte.
void ObfuscateText(const QByteArray &input, std::uint16_t startKey,
                   std::uint16_t multiplier, QByteArray &output,
                   std::uint16_t addend);
void DeobfuscateText(const QByteArray &input, std::uint16_t startKey,
                     std::uint16_t multiplier, QByteArray &output,
                     std::uint16_t addend);

// Defined once: as inline constants every file including this header
// had its own initialiser of them run at load.
extern const QString kScrambledMarker; // "HEX:"

// A text as it goes into an INI value: empty for an empty text, else the
// marker and the hex of its scrambled 1251 bytes. A text with a character
// that 1251 lacks gives an empty result and *ok = false.
QString ObfuscateSetting(const QString &plain, const ScramblerKey &key,
                        bool *ok = nullptr);
// The plain text of a stored value; empty for an empty value, a value without
// the marker (written by another program or an older release) or broken hex.
QString DeobfuscateSetting(const QString &stored, const ScramblerKey &key);
