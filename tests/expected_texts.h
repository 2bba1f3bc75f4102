#pragma once

#include <QString>

#include <string>

// The message texts the tests expect, written here once and apart from the code's own
// copy, so a changed text in the code shows as a failure instead of passing along.
namespace expected_text {

// The file cipher job.
inline const std::string NamesMissing = "CHybý zdrojový, nebo cílový soubor!!";
inline const std::string OpenIn = "Chyba při otevírání vstupního souboru";
inline const std::string SizeUnknown = "Nepodařilo se zjistit velikost vstupního souboru";
inline const std::string CloseMeasured = "CHyba při zavírání vstupního souboru";
inline const std::string OpenOut = "Chyba při otevírání výstupního souboru";
inline const std::string ReadIn = "Chyba při čtení ze vstupního souboru";
inline const std::string WriteOut = "Chyba při ukládání do cílového souboru";
inline const std::string CloseIn = "Chyba při zavírání vstupního souboru";
inline const std::string CloseOut = "Chyba při zavírání výstupního souboru";
inline const std::string EraseQuestion = "Smazat původní soubor?";
inline const std::string EraseFailed = "Chyba při odstraňování vstupního souboru souboru";
inline const std::string Incomplete = "Cílový soubor není úplný, původní soubor nebyl smazán";
inline const std::string SourceChanged = "Zdrojový soubor se mezitím změnil, nebyl smazán";

// The document's commands.
inline const std::string SaveQuestion = "Uložit změny?";
inline const std::string Opening = "Chyba při otevírání souboru";
inline const std::string Saving = "Chyba při ukládání souboru";
inline const std::string Closing = "Chyba při zavírání souboru";
inline const std::string SavedTo = "Soubor uložen do: ";
inline const std::string NoPlaceForBackup =
    "Zálohu původního textu nebylo kam uložit; soubor nebyl změněn";
inline const std::string BackupKeptIn = "Původní text souboru zůstal v ";
// "Soubor <name> již existuje. Přepsat?"
inline std::string replaceQuestion(const std::string& name) {
    return "Soubor " + name + " již existuje. Přepsat?";
}
// "Soubor <name> je v kódování UTF-8. Převést text do kódování Windows-1250?", with the
// count of characters that would become "?" when there are any.
inline std::string utf8Question(const std::string& name, long long lost = 0) {
    std::string text =
        "Soubor " + name + " je v kódování UTF-8. Převést text do kódování Windows-1250?";
    if (lost > 0)
        text += "\nPočet znaků, které kódování Windows-1250 nemá a které se změní na \"?\": " +
                std::to_string(lost);
    return text;
}

// The print.
inline const std::string PrintToFileFailed = "Chyba při tisku do souboru ";

// The editor text cipher job.
inline const std::string Byte26 = "Text obsahuje znak s kódem 26, zůstal beze změny";
inline const std::string WorkSave = "Chyba při ukládání dočasného souboru";
inline const std::string WorkOpen = "Chyba při otevírání dočasného souboru";
inline const std::string WorkSize = "Nepodařilo se zjistit velikost dočasného souboru";
inline const std::string WorkClose = "Nepodařilo se zavřít dočasný soubor";
inline const std::string WorkCloseInput = "Nepodařilo se zavřít dočasný soubor soubor";
inline const std::string WorkRead = "Chyba při čtení z dočasného souboru";
inline const std::string WorkLoad = "Chyba při načítání z dočasného souboru";
inline const std::string WorkErase = "Chyba při odstraňování dočasného souboru";

// The texts of the I/O error codes, by the numbers a user of the original platform knows.
inline const std::string FileNotFound = "File not found";               // 2
inline const std::string InvalidFilename = "Invalid filename";          // 3
inline const std::string TooManyOpenFiles = "Too many open files";      // 4
inline const std::string FileAccessDenied = "File access denied";       // 5
inline const std::string ReadBeyondEnd = "Read beyond end of file";     // 100
inline const std::string DiskFull = "Disk full";                        // 101
inline const std::string InvalidNumericInput = "Invalid numeric input"; // 106
// Every other code.
inline std::string ioError(int code) {
    return "I/O error " + std::to_string(code);
}

// For the tests that compare QStrings.
inline QString q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace expected_text
