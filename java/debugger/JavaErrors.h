#pragma once
// How the debugger's errors reach the user, and the texts of the VM's exit
// codes. EJavaError itself lives with the Java App model, which raises it too.
#include "java/model/JavaError.h"

#include <cstdint>

enum : int32_t {
    je_write_failed = 1,
    je_timeout = 2,
    je_link_problem = 4,
    je_unexpected_step = 8,
};

// A shown error whose text has fewer than two form feeds goes to the message
// box (error icon); any other is thrown again to the caller.
void ReportJavaError(const EJavaError &error);

// The text of a program-end code of DREQ_PROGEND: its low byte picks the kind.
QString GetVMExitReason(uint16_t code);
