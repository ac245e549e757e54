// The blocks of one signature request: TDataEncryptDecrypt holds one block (input, the block
// padded to the key length, its id and Base64 text for the signature service, the returned
// signature, and the MD5 of the input that lets a key see a repeated request); TListSignHash
// collects the items of one request and finds an item again by the id the provider echoes.
#pragma once

#include <cstdint>

#include "TZeltaCrypto.h"
#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TDataEncryptDecrypt {
 public:
  TDataEncryptDecrypt();
  ~TDataEncryptDecrypt();
  TDataEncryptDecrypt(const TDataEncryptDecrypt&) = delete;
  TDataEncryptDecrypt& operator=(const TDataEncryptDecrypt&) = delete;

  // Back to empty (input, padded block, id, Base64 text, MD5), then ClearSignature.
  void Clear();
  // Forgets the returned signature: DataResult emptied, IsSigned false.
  void ClearSignature();
  // Appends bytes to the input of PlatHash.
  bool Add(const void* value, uint64_t length);
  // HashID = upper-case hex MD5 of "ID<index>" followed by DataValue; DataValuePaddedBase64 =
  // Base64 of DataValuePadded. The index is the item's position in its request.
  bool ComputeHashID(uint32_t index);
  // Decodes a Base64 signature into DataResult and marks the item signed.
  bool LoadDataResultBase64(const char* text);

  TZeltaCrypto PlatHash;
  TZeltaMemory HashID;
  TZeltaMemory DataValue;
  TZeltaMemory DataValuePadded;
  TZeltaMemory DataValuePaddedBase64;
  TZeltaMemory DataResult;
  uint8_t IsSigned;
  TZeltaCrypto hashMD5;
};

class TListSignHash {
 public:
  TListSignHash();
  ~TListSignHash();
  TListSignHash(const TListSignHash&) = delete;
  TListSignHash& operator=(const TListSignHash&) = delete;

  // Destroys every item and empties the list.
  bool Clear();
  uint64_t Count();
  bool Add(TDataEncryptDecrypt* item);
  // A new item appended to the list; null when it could not be appended.
  TDataEncryptDecrypt* AddNewHash();
  TDataEncryptDecrypt* Get(uint64_t index);
  void ClearSignature();
  // The first item whose HashID equals the text exactly (case-sensitive); null when none.
  TDataEncryptDecrypt* GetFromHashID(const char* HashIDFind);

  TZeltaList List;  // TDataEncryptDecrypt*
  // True (the default): the destructor destroys the items. False for a list that only borrows them.
  uint8_t ClearInDestroy;
};
