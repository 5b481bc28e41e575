#include "kdat/packing_rules.h"

std::optional<NameRules> nameRules(const Invocation& invocation, Reporter& reporter,
                                   platform::NameConverterHandle& encoder) {
    NameRules rules;
    rules.storeGlobs = invocation.storeGlobs;
    rules.excludeGlobs = invocation.excludes;
    if (!invocation.nameEncoding) return rules;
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
