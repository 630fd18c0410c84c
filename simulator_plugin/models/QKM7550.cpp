// The QKM7550 build of the firmware plug-in.
#include "simulator_plugin/firmware/ModelConstants.h"

const simfw::TModelConstants &simfw::BuildModel() { return kModelQKM7550; }
