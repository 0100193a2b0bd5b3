#pragma once

// Small helpers over a page's Duktape heap, shared by the files of this
// folder that talk to the engine. Include only from platform/browser .cc
// files: it brings in the engine's header.

#include <cstdio>
#include <string>

#include <duktape.h>

namespace ovp {

class ScriptContext;

namespace script_heap {

// The context that owns |ctx| (its heap's user data).
inline ScriptContext* ContextOf(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ScriptContext*>(functions.udata);
}

// A property name for a pointer, for maps kept in the stash.
inline std::string KeyOf(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// Pushes stash[name], creating it as an object.
inline void PushStashObject(duk_context* ctx, const char* name) {
  duk_push_global_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, name)) {
    duk_pop(ctx);
    duk_push_object(ctx);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, name);
  }
  duk_remove(ctx, -2);
}

// The value at |index| as text; empty for null and undefined.
inline std::string SafeString(duk_context* ctx, duk_idx_t index) {
  if (duk_is_null_or_undefined(ctx, index))
    return "";
  return duk_safe_to_string(ctx, index);
}

// Puts a native function under |name| on the object at |object|.
inline void DefineMethod(duk_context* ctx, duk_idx_t object, const char* name,
                         duk_c_function function, duk_idx_t args, int magic = 0) {
  object = duk_normalize_index(ctx, object);
  duk_push_c_function(ctx, function, args);
  duk_set_magic(ctx, -1, magic);
  duk_put_prop_string(ctx, object, name);
}

}  // namespace script_heap
}  // namespace ovp
