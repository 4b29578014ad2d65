/*
 * Pins down the message library and the headless tip box. The message tests cover texts with
 * inserts, the codes that must have a text, the fallback for unknown system codes and which codes
 * count as the framework's own. CKdSmartMessage is built either from a named library file or by
 * default, and FormatMessage takes a code, a language number and an optional list of inserts; an
 * empty result means the code has no text. The tip test uses the process-wide tip record, so it
 * turns printing off and clears the record before and after it runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/messages.h"
#include "platform/ado/ado.h"

namespace {

// Covers four cases: a text that uses only its first insert, a text whose insert is not given, a
// text that keeps its closing CR LF, and a code with no text at all.
TEST(MessageLibrary, TextsWithInserts) {
  CKdSmartMessage messages(L"Error.dll");
  // The lock's refusal is the lock's message alone.
  CString locked = messages.FormatMessage(static_cast<HRESULT>(0x80040F19u), 1045, {L"Klucz zajęty", L"Jan"});
  EXPECT_STREQ(locked, L"Klucz zajęty");
  // A missing insert is empty, never a crash.
  EXPECT_STREQ(messages.FormatMessage(static_cast<HRESULT>(0x80040F2Bu), 1045), L"Nie można zapisać obiektu. ");
  EXPECT_STREQ(messages.FormatMessage(static_cast<HRESULT>(0x80044599u), 1045), L"Strona została zamknięta.\r\n");
  EXPECT_TRUE(messages.FormatMessage(static_cast<HRESULT>(0x80012345u), 1045).IsEmpty());
}

// The first range must echo the insert in every text, so each of those texts has a placeholder.
// The second range only has to have texts, and one code in it is skipped.
TEST(MessageLibrary, EverySellerZoneAndDatabaseCodeHasText) {
  CKdSmartMessage messages;
  // Every database code shows the caller's insert (the operation's text).
  for (unsigned code : {0x80040F41u, 0x80040F42u})
    EXPECT_NE(messages.FormatMessage(static_cast<HRESULT>(code), 1045, {L"<op>"}).Find(L"<op>"), -1) << std::hex << code;
  for (unsigned code = 0x80040F19u; code <= 0x80040F37u; ++code) {
    EXPECT_TRUE(messages.HasMessage(static_cast<HRESULT>(code))) << std::hex << code;
    EXPECT_NE(messages.FormatMessage(static_cast<HRESULT>(code), 1045, {L"<op>"}).Find(L"<op>"), -1) << std::hex << code;
  }
  for (unsigned code = 0x80044593u; code <= 0x800445A1u; ++code) {
    if (code == 0x80044594u) continue;
    EXPECT_TRUE(messages.HasMessage(static_cast<HRESULT>(code))) << std::hex << code;
  }
  EXPECT_TRUE(messages.HasMessage(static_cast<HRESULT>(0x80044518u)));
}

// Every code that the product database's ADO layer answers has a Polish text of its own, so that
// a failure without a description never reaches the platform's English fallback.
TEST(MessageLibrary, EveryCodeOfTheDatabaseHasATextOfItsOwn) {
  CKdSmartMessage messages;
  // Every text is kept, so a code that gives a text already seen fails. Three inserts are passed
  // so that a text using up to three placeholders still formats completely.
  std::set<std::wstring> seen;
  for (HRESULT code : {DB_E_ERRORSINCOMMAND, DB_E_INTEGRITYVIOLATION, DB_E_NOTABLE, DB_E_ERRORSOCCURRED,
                       DB_E_CANTCONVERTVALUE, DB_E_CONCURRENCYVIOLATION, DB_E_TABLEINUSE, DB_E_ABORTLIMITREACHED,
                       DB_E_OBJECTOPEN, DB_E_PARAMNOTOPTIONAL, DB_E_BADPARAMETERNAME, DB_E_BADRECORDNUM,
                       static_cast<HRESULT>(0x80040E09u), static_cast<HRESULT>(0x80040E97u), adErrInvalidArgument,
                       adErrNoCurrentRecord, adErrIllegalOperation, adErrFeatureNotAvailable, adErrItemNotFound,
                       adErrDataConversion, adErrObjectClosed, adErrObjectOpen, adErrProviderNotFound,
                       adErrBoundToCommand, adErrInvalidParamInfo, adErrInvalidConnection, adErrOperationCancelled,
                       static_cast<HRESULT>(0x800A0BBAu), static_cast<HRESULT>(0x800A0BBCu)}) {
    const std::wstring text = messages.FormatMessage(code, 1045, {L"?", L"??", L"???"}).GetString();
    EXPECT_FALSE(text.empty()) << std::hex << code;
    EXPECT_TRUE(seen.insert(text).second) << "the same text twice, " << std::hex << code;
  }
}

// An unknown code falls back to its code in hexadecimal. A known system code gets the system's own
// text.
TEST(MessageLibrary, SystemMessageFallsBackToTheCode) {
  CKdSmartMessage messages;
  EXPECT_STREQ(messages.SystemMessage(static_cast<HRESULT>(0x80012345u), 1045), L"Błąd 0x80012345");
  EXPECT_STREQ(messages.SystemMessage(E_INVALIDARG, 1045), L"Niepoprawny parametr.");
}

// IsKdError accepts a code from each framework range. It rejects E_FAIL and a code below the first
// range.
TEST(MessageLibrary, FrameworkCodes) {
  EXPECT_TRUE(zephra::IsKdError(static_cast<HRESULT>(0x80040F20u)));
  EXPECT_TRUE(zephra::IsKdError(static_cast<HRESULT>(0x800445A1u)));
  EXPECT_FALSE(zephra::IsKdError(E_FAIL));
  EXPECT_FALSE(zephra::IsKdError(static_cast<HRESULT>(0x80040E14u)));
}

TEST(TipBox, RecordsCaptionBeforeText) {
  // Printing is switched off so the test writes nothing to stderr. The list is cleared so that
  // only this test's two tips are counted.
  zephra::SetTipsPrinted(false);
  zephra::ClearTips();
  TipMsgBox(nullptr, L"Adres", L"Niepoprawny kod pocztowy.", KD_TIP_ICONERROR);
  // Null caption and text are recorded as empty strings.
  TipMsgBox(nullptr, nullptr, nullptr, KD_TIP_ICONINFORMATION);
  auto tips = zephra::RecordedTips();
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(tips[0].caption, L"Adres");
  EXPECT_EQ(tips[0].text, L"Niepoprawny kod pocztowy.");
  EXPECT_EQ(tips[0].flags, KD_TIP_ICONERROR);
  EXPECT_EQ(tips[1].caption, L"");
  // Printed in Polish, without the box's carriage returns.
  EXPECT_EQ(zephra::TipLine(tips[0]), L"Błąd: Adres: Niepoprawny kod pocztowy.\n");
  // CR characters are dropped and the inner LF is kept. The trailing LF is trimmed and a single
  // one is appended.
  EXPECT_EQ(zephra::TipLine({L"Konto", L"Zapisano.\r\nGotowe.\r\n", KD_TIP_ICONINFORMATION}),
            L"Informacja: Konto: Zapisano.\nGotowe.\n");
  // With an empty caption and text only the prefix is left, because the trailing space is trimmed
  // before the newline is added.
  EXPECT_EQ(zephra::TipLine(tips[1]), L"Informacja:\n");
  zephra::ClearTips();
  EXPECT_TRUE(zephra::RecordedTips().empty());
}

}  // namespace
