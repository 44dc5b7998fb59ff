#pragma once
// Values of stored fields in the record buffer and their raw text form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/VXRecDesc.h"

namespace elx {

class TVXObjFldDesc;

// Where a record keeps its field values: fixed-width values at their offsets in the buffer,
// variable-length texts in their slots.
struct TVXFieldStore {
  std::vector<uint8_t>& Buf;
  std::vector<std::string>& Texts;
};

namespace codec {

int64_t GetOrd(const uint8_t* p, TVXFieldType t);
void PutOrd(uint8_t* p, TVXFieldType t, int64_t v);
double GetFloat(const uint8_t* p, TVXFieldType t);
void PutFloat(uint8_t* p, TVXFieldType t, double v);
std::string GetShortStr(const uint8_t* p, int maxLen);
void PutShortStr(uint8_t* p, int maxLen, std::string_view s);

// Raw text of an ordinal / float value of the given field.
std::string OrdToText(const TVXObjFldDesc& f, int64_t v);
int64_t TextToOrd(const TVXObjFldDesc& f, std::string_view text);  // throws EConvertError
std::string FloatToText(TVXFieldType t, double v);

// Raw text of a stored field and setting it (fields held in the buffer or a text slot only).
std::string GetText(const TVXObjFldDesc& f, const std::vector<uint8_t>& buf, const std::vector<std::string>& texts);
// Returns true when the value changed.
bool SetText(const TVXObjFldDesc& f, TVXFieldStore store, std::string_view text);

}  // namespace codec
}  // namespace elx
