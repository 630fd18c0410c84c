// The QKT6380 build of the firmware plug-in.
#include "simulator_plugin/firmware/ModelConstants.h"

const simfw::TModelConstants &simfw::BuildModel() { return kModelQKT6380; }
