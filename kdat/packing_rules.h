// How create and update name and pack the files they are given: the
// globs, and the encoder that turns the tree's names into the archive's.
#pragma once

#include <optional>

#include "creation/create_plan.h"
#include "kdat/invocation.h"
#include "kdat/report.h"
#include "platform/name_encoding.h"

// The invocation's name rules, with `encoder` opened for --name-encoding;
// nothing, and the error told, for an encoding the host does not know.
std::optional<NameRules> nameRules(const Invocation& invocation, Reporter& reporter,
                                   platform::NameConverterHandle& encoder);

// Tells the plan's warnings and refusals; false when it has refusals. A
// plan that can be packed has, besides, a warning for each PATH given
// without -C whose folders the entries' names lose.
bool tellPlan(const CreatePlan& plan, const Invocation& invocation, Reporter& reporter);
