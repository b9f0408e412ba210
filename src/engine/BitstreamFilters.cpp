/*
 * Builds an initialised libavcodec bitstream filter from a spec: find the filter, set its options,
 * copy the stream parameters and time base, then initialise. The order matters because av_bsf_init
 * reads everything set before it; each failure throws an FFmpegException.
 */
#include "engine/BitstreamFilters.h"

#include <string>
#include <vector>

#include "engine/OptionValues.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavutil/opt.h>
}

TBsfContextPtr CreateBitstreamFilter(const TBitstreamFilterSpec& spec, const AVCodecParameters* parameters,
                                     AVRational timeBase) {
  const AVBitStreamFilter* filter = spec.Filter ? spec.Filter : av_bsf_get_by_name(spec.Name.c_str());
  if (!filter) throw FFmpegException(FormatText("Unknown bitstream filter %s", spec.Name.c_str()));
  AVBSFContext* raw = nullptr;
  int err = av_bsf_alloc(filter, &raw);
  // Ownership is taken before the error check, so each later throw frees the context.
  TBsfContextPtr context(raw);
  if (err < 0) throw FFmpegException(spec.Name + ": " + ErrorText(err));
  if (!spec.Args.empty() && filter->priv_class && context->priv_data) {
    // The option names in their order give "value" without a name its place.
    std::vector<const char*> shorthand;
    for (const AVOption* o = nullptr; (o = av_opt_next(context->priv_data, o));)
      if (o->type != AV_OPT_TYPE_CONST) shorthand.push_back(o->name);
    // The list must end in null. With options a and b, "x:b=y" sets a to x and b to y; constants
    // were left out because they name values, not options.
    shorthand.push_back(nullptr);
    TCNumericLocale numbers;
    err = av_opt_set_from_string(context->priv_data, spec.Args.c_str(), shorthand.data(), "=", ":");
    if (err < 0) throw FFmpegException(spec.Name + "=" + spec.Args + ": " + ErrorText(err));
  }
  if (parameters && (err = avcodec_parameters_copy(context->par_in, parameters)) < 0)
    throw FFmpegException(spec.Name + ": " + ErrorText(err));
  context->time_base_in = timeBase;
  if ((err = av_bsf_init(context.get())) < 0) throw FFmpegException(spec.Name + ": " + ErrorText(err));
  return context;
}
