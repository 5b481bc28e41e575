// Every text kdat-extract prints, in one place. Each is a printf format; the
// compiler checks the arguments of every call against it. Names and paths
// built from them are printed as terminalSafe makes them.
#pragma once

inline constexpr char kBannerTitle[] = "Korvelin DAT File Extractor Version 2\n";
inline constexpr char kBannerAuthor[] = "Written by the kdat-extract developers\n";
inline constexpr char kBannerContact[] = "Problems and questions: see README.md of kdat-extract\n";
inline constexpr char kBannerDate[] = " 6/30/2001(Updated 7/1/2001)\n\n";

// --help and --version, printed instead of a run.
inline constexpr char kUsageSynopsis[] = "Usage: kdat-extract [ARCHIVE]\n";
inline constexpr char kUsagePurpose[] = "Lists the entries of a Korvelin DAT archive page by page and extracts them\n";
inline constexpr char kUsagePurposeEnd[] = "into folders beside the archive. Without ARCHIVE, it asks for one.\n\n";
inline constexpr char kUsageKeys[] = "Keys:\n";
inline constexpr char kUsageDownKey[] = "  Down arrow or P   next page\n";
inline constexpr char kUsageUpKey[] = "  Up arrow or H     previous page\n";
inline constexpr char kUsageEnterKey[] = "  Enter             ask for a file number and extract that entry\n";
inline constexpr char kUsageSpaceKey[] = "  Space             extract every entry\n";
inline constexpr char kUsageEscapeKey[] = "  Escape            end the run\n";
inline constexpr char kUsageOtherKeys[] = "  any other key     print the page again\n\n";
inline constexpr char kUsageOptions[] = "Options (only as the first argument, when no file has that name):\n";
inline constexpr char kUsageHelp[] = "  --help            print this text and end\n";
inline constexpr char kUsageVersion[] = "  --version         print the version and end\n";
inline constexpr char kVersionLine[] = "kdat-extract %s\n";

// Windows only: the open-file dialog failed, rather than being cancelled;
// with the dialog's error code.
inline constexpr char kDialogFailed[] = "ERROR : Open File Dialog Failed with Code 0x%04lX\n";

inline constexpr char kLoadingFile[] = "Loading File %s ...\n\n";
inline constexpr char kUnableToOpen[] = "ERROR : Unable to Open Specified File %s\n";
inline constexpr char kNotDatFile[] = "ERROR : File %s is not a DAT file\n";
inline constexpr char kIncompleteFile[] = "ERROR : File %s is incomplete\n";
inline constexpr char kNotEnoughMemory[] = "ERROR : Not Enough Memory for File %s\n";

// Position counted from 1, the name, and the extracted length, unsigned since
// it can pass 2 GiB.
inline constexpr char kEntryRow[] = "%i %s %u bytes \n";

// Extraction.
inline constexpr char kMadeDirectory[] = "Made the directory %s \n";
inline constexpr char kWhichFileNumber[] = "Which file number do you wish to extract? ";
inline constexpr char kIllegalFileNumber[] = "Illegal File Number\n";
inline constexpr char kWritingFile[] = "Writing File #%i %s ...\n";
inline constexpr char kWritingCompressedFile[] = "Writing Compressed File #%i %s ...\n";
inline constexpr char kUnsafeFileName[] = "ERROR : Unsafe File Name %s\n";
inline constexpr char kUnableToOpenEntry[] = "ERROR : Unable to Open Specified File %s\n";
inline constexpr char kMissingData[] = "ERROR : Missing Data for File %s\n";
inline constexpr char kEntryNotEnoughMemory[] = "ERROR : Not Enough Memory for File %s\n";
inline constexpr char kBadCompressedData[] = "ERROR : Bad Compressed Data for File %s\n";
inline constexpr char kUnableToWrite[] = "ERROR : Unable to Write File %s\n";
