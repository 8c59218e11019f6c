// CZRBLMain: the runtime object of the base library. Exactly one exists
// while the launcher runs: the start-up sequence creates it and calls Init
// (log opened, services created), the window destroys it at the end
// (services destroyed in a fixed order, log files closed).
#pragma once

#include "base/singleton.h"

namespace gx {

class CZRBLMain : public CZRBLSingleton<CZRBLMain> {
 public:
  virtual ~CZRBLMain();

  // Opens the log and creates the services (InitCommon), then the
  // window-side services; the log's result is not checked.
  void Init();

 private:
  friend class CZRBLSingleton<CZRBLMain>;
  CZRBLMain();
  void InitCommon();
};

}  // namespace gx
