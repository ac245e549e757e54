// Extension registration, in the place of "pluginkit -a": a registered extension is a marker file
// "<work folder>/PluginKit/<bundle name>.registration" naming its identifier and bundle. The token
// service answers for the tokens of registered extensions whose program is still in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TZeltaPluginRegistration {
  std::string Identifier;  // the extension's reverse-domain identifier
  std::string BundlePath;  // its "X.app"
};

class TZeltaPluginKit {
 public:
  // Registers the bundle "X.app" (its program X.app/Contents/MacOS/X must exist and be
  // executable) under identifier, replacing an earlier registration of the bundle name. Returns
  // 0 when registered, 1 otherwise (as a registration tool's exit status).
  static int AddExtension(const char* bundlePath, const char* identifier);
  // Removes the registration of the bundle name; 0 also when there was none.
  static int RemoveExtension(const char* bundlePath);
  // The registrations in name order. A damaged marker is reported and left out; false only when
  // the folder exists but cannot be listed.
  static bool Registrations(std::vector<TZeltaPluginRegistration>* out);
  // The token service's answer for "<identifier>:<instance>": 0 when an extension of that
  // identifier is registered and its program is in place, else -25300 (no such item).
  static int32_t TokenServiceStatus(const char* tokenId);
  // "<work folder>/PluginKit"; empty without a work folder.
  static std::string Folder();
};
