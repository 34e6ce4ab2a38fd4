/*
 * Reports which of the four controls are unset, in fixed order; an empty list means all are
 * present.
 */
#include "state/controls.h"

std::vector<std::string> missing_controls(const Controls& controls) {
  std::vector<std::string> missing;
  if (!controls.call) missing.push_back("call");
  if (!controls.share) missing.push_back("share");
  if (!controls.desktop) missing.push_back("desktop");
  if (!controls.audio) missing.push_back("audio");
  return missing;
}
