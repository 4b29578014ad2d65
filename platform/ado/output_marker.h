#pragma once
// An output parameter's marker ("SELECT ?=expr"): what the dialect rewriters find and the engine
// interface hands back with a statement's result (TakeOutputs in database.h).
namespace platform::ado {

struct OutputMarker {
  int param;   // the caller's parameter (0-based) that receives the value
  int column;  // the column of the first row that it receives
};

}  // namespace platform::ado
