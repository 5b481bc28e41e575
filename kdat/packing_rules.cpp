/*
 * Builds the naming rules create and update pack with, and tells a creation plan's warnings and
 * refusals before anything is packed.
 */
#include "kdat/packing_rules.h"

#include "kdat/folder_hints.h"
#include "kdat/line_text.h"

std::optional<NameRules> nameRules(const Invocation& invocation, Reporter& reporter,
                                   platform::NameConverterHandle& encoder) {
    NameRules rules;
    rules.storeGlobs = invocation.storeGlobs;
    rules.excludeGlobs = invocation.excludes;
    // Without --name-encoding, the rules keep their default form and no encoder is opened.
    if (!invocation.nameEncoding) return rules;
    // The handle belongs to the caller, so it outlives this call while rules.encoder points into
    // it.
    encoder = platform::openNameEncoder(*invocation.nameEncoding);
    if (!encoder) {
        reporter.error("unknown name encoding " + *invocation.nameEncoding, ExitStatus::unusable);
        return std::nullopt;
    }
    rules.form = platform::NameForm::utf8;
    rules.encoder = encoder.get();
    rules.encoding = *invocation.nameEncoding;
    return rules;
}

bool tellPlan(const CreatePlan& plan, const Invocation& invocation, Reporter& reporter) {
    for (const std::string& warning : plan.warnings) reporter.warning(pathInLine(warning));
    // Every refusal is told, not only the first, before the plan is rejected.
    for (const std::string& refusal : plan.refusals) reporter.error(pathInLine(refusal), ExitStatus::unusable);
    if (!plan.refusals.empty()) return false;
    // With a source folder given by -C, no lost-folder warnings are looked for.
    if (!invocation.sourceFolder)
        for (const std::string& warning : lostFolderWarnings(invocation.paths, plan)) reporter.warning(pathInLine(warning));
    return true;
}
