// A library for the run-time linking tests: state that shows whether the
// library was really unloaded and loaded afresh.
extern "C" {
__attribute__((visibility("default"))) int oxar_value = 7;
__attribute__((visibility("default"))) int oxar_counter() { return oxar_value; }
__attribute__((visibility("default"))) int oxar_bump() { return ++oxar_value; }
}
