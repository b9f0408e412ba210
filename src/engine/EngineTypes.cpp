/*
 * Puts an options record back to its defaults by assigning a fresh one.
 */
#include "engine/EngineTypes.h"

void InitInputOptions(TInputOptions& options) { options = TInputOptions{}; }
void InitOutputOptions(TOutputOptions& options) { options = TOutputOptions{}; }
