/* SPDX-License-Identifier: MIT */
/* Preloaded into the AddressSanitizer test runs: dlclose does nothing, so
   plug-in modules that the audio libraries load and unload (ALSA's PCM
   plug-ins, JACK's drivers) stay mapped until the process ends. Unloaded,
   the blocks they still hold look leaked and their stacks cannot be named;
   kept, LeakSanitizer sees them held and reports only real leaks. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
