/*
 * Asks a control's IAccessible object for one property after another and gathers the answers in an
 * Announced. ReadAccessible gets the object from the window handle and releases it at the end;
 * between those steps each text passes through TextOf, which owns the BSTR, and Narrow, which
 * turns it into Windows-1252 bytes. A property that fails keeps its default, so one missing answer
 * does not spoil the others. The calling thread needs COM for this, which ComScope provides.
 */
#include "accessible_reading.h"

#include <oleacc.h>

namespace korvant::testing {
namespace {

std::string Narrow(BSTR text) {
  if (text == nullptr) return {};
  const int length = ::WideCharToMultiByte(1252, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The -1 above makes the measured length count the terminator: "OK" measures 3, and the resize
  // below cuts it back to 2. A failed measurement still gives one byte, so that resize leaves an
  // empty string.
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  ::WideCharToMultiByte(1252, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}

// One text property; the string is freed whatever the call gave.
template <typename Get>
std::string TextOf(Get get) {
  BSTR text = nullptr;
  std::string read;
  if (SUCCEEDED(get(&text))) read = Narrow(text);
  ::SysFreeString(text);
  return read;
}

}  // namespace

Announced ReadAccessible(HWND control) {
  Announced announced;
  IAccessible* accessible = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible)))) {
    return announced;
  }
  VARIANT self;
  ::VariantInit(&self);
  // CHILDID_SELF asks about the control itself and not about an element inside it.
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  announced.name = TextOf([&](BSTR* text) { return accessible->get_accName(self, text); });
  announced.value = TextOf([&](BSTR* text) { return accessible->get_accValue(self, text); });
  announced.shortcut =
      TextOf([&](BSTR* text) { return accessible->get_accKeyboardShortcut(self, text); });
  VARIANT number;
  ::VariantInit(&number);
  if (SUCCEEDED(accessible->get_accRole(self, &number)) && number.vt == VT_I4) {
    announced.role = number.lVal;
  }
  ::VariantInit(&number);
  if (SUCCEEDED(accessible->get_accState(self, &number)) && number.vt == VT_I4) {
    announced.state = number.lVal;
  }
  accessible->Release();
  return announced;
}

}  // namespace korvant::testing
