// The configuration store: the values the program kept in the system's registry and in
// the system INI file live in one INI file, yardowri.ini, in WindowsFolder()
// (plat/path.h: $XDG_CONFIG_HOME/yardowri/).
//
// Sections and keys are compared without regard to ASCII case, as the INI files the
// program was written for were. The sections the program reads:
//   "Mail"     "MAPI"    non-zero when mail can be sent; 1 when absent and xdg-email is
//                        installed (plat/mail.h)
//   "windows"  "device"  the default printer
//   kCurrentUserKey  "Flash"                                   the flash-graphics switch
//   kClassesKey      "Database", "2-D Gallery", "3-D Gallery", "Textures"  locations
// A registry key is a section named by its full key path. Every read answers the caller's
// default when the file, the section or the key is missing; nothing is ever required.
// The file is read once and again only when another program changed it.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Registry keys, as section names. Stored in users' files: never change them.
constexpr const char* kCurrentUserKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\MorvexVR";
constexpr const char* kClassesKey = "HKEY_CLASSES_ROOT\\Software\\Quenmar\\Yardowri";

// The file's full path, or empty when the configuration folder cannot be had.
[[nodiscard]] std::string ConfigFilePath();

// The value as text, or defaultValue when absent. Surrounding blanks are not part of it.
[[nodiscard]] std::string GetProfileString(const char* section, const char* key,
                                           const char* defaultValue);
// Whether GetProfileString would answer a non-empty "device" in "windows" (a printer is
// installed), found without asking the system for the printer's name.
[[nodiscard]] bool PrinterInstalled();
// The leading decimal integer of the value (optional sign); defaultValue when the key is
// absent, 0 when its value does not start with a number. Values out of the 32-bit range
// are clamped to it.
[[nodiscard]] int32_t GetProfileInt(const char* section, const char* key, int32_t defaultValue);
// Stores the value (null removes the key), making the section and the file when missing.
// The file is rewritten whole through a temporary file, so a failed write leaves the
// old one intact. False when the section, key or value holds a line break or the key an
// '=' (nothing changes then), or when it could not be written (the file keeps the old
// settings). Without a configuration folder there is no file, and where the folder or
// the file may not be written (SettingsNotKeptReason) the file is not written: the
// settings live in memory for the session, and the answer is true.
bool WriteProfileString(const char* section, const char* key, const char* value);
// Why the settings will not outlast the session (no configuration folder can be had:
// plat/path.h WindowsFolderProblem; the folder, or the file in it, may not be written), or
// "" when they are kept in the file.
[[nodiscard]] std::string SettingsNotKeptReason();

}  // namespace plat
