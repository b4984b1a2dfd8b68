/*
 * Holds the status texts as two arrays of fixed-width rows padded with NULs, so a status value
 * turns into its text by indexing alone.
 */
#include "debug/StatusNames.h"

extern "C" {

// The longest row, "Warning Buffer Too Small", has 24 characters, which with its NUL fills the 25.
constinit const CHAR8 gSuccessWarningNames[kSuccessWarningNameCount][25] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Warning File System",
    "Warning Reset Required",
};

// Position alone ties a text to its code: "Not Found", code 14, must stay in slot 13. The two
// reserved rows keep the later ones in place.
constinit const CHAR8 gErrorNames[kErrorNameCount][21] = {
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
    "IP Address Conflict",
    "HTTP Error",
};

}  // extern "C"
