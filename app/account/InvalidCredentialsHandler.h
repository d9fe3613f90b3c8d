#pragma once

// The count of rejected credentials of one login form ("Protcol" is the type's own spelling).
class InvalidCredentialsHandlerProtcol {
public:
    virtual ~InvalidCredentialsHandlerProtcol() = default;
    // Counts one more rejection; true when the count is now a whole multiple of the maximum.
    virtual bool recordFailure() = 0;
    virtual void reset() = 0;
};

// Every third rejection (3, 6, 9, ...) is reported as invalid credentials.
class InvalidCredentialsHandler final : public InvalidCredentialsHandlerProtcol {
public:
    bool recordFailure() override { return ++failureCount % maxFailureCount == 0; }
    void reset() override { failureCount = 0; }

    int failureCount = 0;
    const int maxFailureCount = 3;
};
