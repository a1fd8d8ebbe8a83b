#pragma once
#include "print/TPrintsettings.h"
#include "settings/ProfileFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaro {

// The settings file's name and section the program always uses. The name is bare: it lives in
// the user's configuration directory (ProfileFile::PathOf).
inline constexpr const char* kPrintSettingsFile = "Kolmaro";
inline constexpr const char* kPrintSettingsSection = "PrintSettings";

// Sizes on paper above this (one metre, in tenths of a millimetre) are typing errors, not
// settings; like negative ones they read as the key's default, so the layout's arithmetic stays
// within its integers.
inline constexpr int kMaxPaperSize = 10000;
// The largest font size in points that is read; 0 and negative sizes read as the default.
inline constexpr int kMaxFontPoints = 1000;

// An integer as the settings file keeps it: decimal with an optional sign, or hexadecimal after
// "0x" or "0X" when the text is longer than two characters (up to 32 bits, read as the bit
// pattern of a signed number, so 0x80000008 is -2147483640). Spaces and tabs around it are
// ignored. Nothing for any other text and for numbers beyond 32 bits.
std::optional<std::int32_t> ReadProfileInteger(std::string_view text);

// The lines of a text split at CR LF, CR or LF; a line end at the very end starts no further line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Every stored setting of `settings` into `section` of `file`, in the order of the keys.
void StorePrintOptions(const TPrintsettings& settings, ProfileFile& file, std::string_view section);
// The same into the settings file `fileName` (a bare name or a path), which is written whole or
// not at all; throws EProfileFileError "Unable to write to PATH".
void StorePrintOptions(const TPrintsettings& settings, const std::string& fileName,
                       std::string_view section);

// Every stored setting of `settings` from `section` of `file`, with the read defaults for keys
// that are missing or unreadable. Enumerations out of their ranges keep or reset the setting,
// depending on the key; font style bits only add styles.
void RestorePrintOptions(TPrintsettings& settings, const ProfileFile& file,
                         std::string_view section);
// The same from the settings file `fileName`; a missing or unreadable file gives the defaults.
// Returns what to tell the user when the file is there but could not be read ("Cannot read the
// settings file PATH: it is a folder; the print settings are the defaults"), else nothing.
std::string RestorePrintOptions(TPrintsettings& settings, const std::string& fileName,
                                std::string_view section);

} // namespace kolmaro
