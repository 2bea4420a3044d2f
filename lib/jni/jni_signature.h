// SPDX-License-Identifier: Apache-2.0
// The JNI descriptor of a native method, worked out from its C++ function
// type at compile time, so that a method table row can be checked against
// the function it binds. Only the types the menu's natives use have a
// descriptor; a function of any other shape has none.
// nativehelper's MAKE_JNI_NATIVE_METHOD (jni_macros.h) rejects every native
// here: its checker matches no noexcept function type.
#pragma once

#include <jni.h>
#include <stddef.h>

namespace orvalex::jni {

// A text fixed at compile time, usable as a template argument: the
// characters of a string literal, its NUL included.
template <size_t kSize>
struct FixedText {
  char chars[kSize] = {};

  constexpr FixedText() noexcept = default;
  constexpr FixedText(const char (&literal)[kSize]) noexcept {
    for (size_t i = 0; i < kSize; ++i) chars[i] = literal[i];
  }
  constexpr size_t length() const noexcept { return kSize - 1; }
};

template <size_t kLeft, size_t kRight>
constexpr bool sameText(const FixedText<kLeft>& left, const FixedText<kRight>& right) noexcept {
  if (kLeft != kRight) return false;
  for (size_t i = 0; i < kLeft; ++i) {
    if (left.chars[i] != right.chars[i]) return false;
  }
  return true;
}

// The pieces one after the other, as one text.
template <size_t... kSizes>
constexpr auto joinedText(const FixedText<kSizes>&... pieces) noexcept {
  FixedText<(kSizes + ...) - sizeof...(kSizes) + 1> joined;
  size_t next = 0;
  const auto append = [&](const auto& part) {
    for (size_t i = 0; i < part.length(); ++i) joined.chars[next++] = part.chars[i];
  };
  (append(pieces), ...);
  return joined;
}

// The descriptor of each type a native takes or returns; other types have
// no kCode.
template <typename Type>
struct TypeDescriptor {};
template <>
struct TypeDescriptor<jint> {
  static constexpr FixedText kCode{"I"};
};
template <>
struct TypeDescriptor<jboolean> {
  static constexpr FixedText kCode{"Z"};
};
template <>
struct TypeDescriptor<void> {
  static constexpr FixedText kCode{"V"};
};
template <>
struct TypeDescriptor<jstring> {
  static constexpr FixedText kCode{"Ljava/lang/String;"};
};
template <>
struct TypeDescriptor<jbyteArray> {
  static constexpr FixedText kCode{"[B"};
};

template <typename Type>
concept HasTypeDescriptor = requires {
  TypeDescriptor<Type>::kCode;
};

// The method descriptor of a native's function pointer type. A native is
// noexcept, takes the environment and the calling object first, and its
// other parameters and its result have descriptors; any other function
// type has no kText.
template <typename Function>
struct NativeDescriptor {};
template <typename Result, typename... Params>
requires(HasTypeDescriptor<Result> &&
         (HasTypeDescriptor<Params> &&
          ...)) struct NativeDescriptor<Result (*)(JNIEnv*, jobject, Params...) noexcept> {
  static constexpr auto kText = joinedText(FixedText{"("}, TypeDescriptor<Params>::kCode..., FixedText{")"},
                                           TypeDescriptor<Result>::kCode);
};

template <typename Function>
concept NativeFunctionPointer = requires {
  NativeDescriptor<Function>::kText;
};

// Whether kSignature is the descriptor of Function; never for a function
// that no native can be.
template <FixedText kSignature, typename Function>
constexpr bool isSignatureOf() noexcept {
  if constexpr (NativeFunctionPointer<Function>) {
    return sameText(kSignature, NativeDescriptor<Function>::kText);
  } else {
    return false;
  }
}

}  // namespace orvalex::jni
