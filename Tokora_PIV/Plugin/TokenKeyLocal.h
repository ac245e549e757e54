// Opens the key of a token's key object id (the certificate's serial number) in a provider session.
#pragma once

class TMVProvider;
class TMVProviderKey;

// True when the key was opened; close it with TMVProvider::FreeKey on the same session.
bool OpenKeyLocal(const char* strKeyObjectID, TMVProvider* hProvSessionLocal, TMVProviderKey** RetProviderKey);
