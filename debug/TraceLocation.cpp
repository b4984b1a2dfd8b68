// TraceLocation: the second half of a trace point, which names its source file and line in the
// current trace record.
#include "debug/TraceArea.h"
#include "debug/TracePoint.h"

extern "C" {

VOID TraceLocation(const CHAR8* SourcePath, UINTN Line) {
  LocationRecord Record;
  if (BuildLocationRecord(SourcePath, Line, &Record)) WriteCurrentLocation(&Record);
}

}  // extern "C"
