# Writes Duktape's amalgamated source to ${OV_DUKTAPE_DIR}/duktape.c with the
# checks of duk_overrides.h.in put in: OVP_DUK_NATIVE_CHECK at the top of the
# property accessors (every native loop over an array or object goes
# through them) and in the regular-expression matcher's step loop, and
# ovp_duk_request_interrupt at the end. Each place must be found exactly
# once, so a Duktape whose source moved fails here, not silently.
set(_ov_duk_source /usr/share/duktape/duktape.c)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_ov_duk_source} ${CMAKE_CURRENT_LIST_FILE})
file(READ ${_ov_duk_source} _ov_duk)

function(_ov_duk_insert_after anchor insertion)
  string(FIND "${_ov_duk}" "${anchor}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "duk_native_checks: not in duktape.c: ${anchor}")
  endif()
  string(LENGTH "${anchor}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${_ov_duk}" ${after} -1 rest)
  string(FIND "${rest}" "${anchor}" again)
  if(NOT again EQUAL -1)
    message(FATAL_ERROR "duk_native_checks: more than once in duktape.c: ${anchor}")
  endif()
  string(SUBSTRING "${_ov_duk}" 0 ${after} head)
  set(_ov_duk "${head}${insertion}${rest}" PARENT_SCOPE)
endfunction()

set(_ov_check "\n\tOVP_DUK_NATIVE_CHECK(thr);")
_ov_duk_insert_after(
  "DUK_INTERNAL duk_bool_t duk_hobject_getprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key) {"
  "${_ov_check}")
_ov_duk_insert_after(
  "DUK_INTERNAL duk_bool_t duk_hobject_hasprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key) {"
  "${_ov_check}")
_ov_duk_insert_after(
  "duk_hobject_putprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key, duk_tval *tv_val, duk_bool_t throw_flag) {"
  "${_ov_check}")
_ov_duk_insert_after(
  "DUK_INTERNAL duk_bool_t duk_hobject_delprop(duk_hthread *thr, duk_tval *tv_obj, duk_tval *tv_key, duk_bool_t throw_flag) {"
  "${_ov_check}")
_ov_duk_insert_after("\t\tre_ctx->steps_count++;" "\n\t\tOVP_DUK_NATIVE_CHECK(re_ctx->thr);")
string(APPEND _ov_duk "
extern \"C\" void ovp_duk_request_interrupt(duk_hthread *ctx) {
\tduk_hthread *curr = ctx ? ctx->heap->curr_thread : NULL;
\tif (curr != NULL) {
\t\tcurr->interrupt_init = 1;
\t\tcurr->interrupt_counter = 0;
\t}
}
")

# Written only when it changed, so that a new configure does not rebuild it.
set(_ov_duk_out ${OV_DUKTAPE_DIR}/duktape.c)
set(_ov_duk_old "")
if(EXISTS ${_ov_duk_out})
  file(READ ${_ov_duk_out} _ov_duk_old)
endif()
if(NOT _ov_duk_old STREQUAL _ov_duk)
  file(WRITE ${_ov_duk_out} "${_ov_duk}")
endif()
