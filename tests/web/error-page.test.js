import { beforeEach, describe, expect, it, vi } from "vitest";
import { START_PAGE, lostPage, setUp } from "../../web/src/error.js";
import { loadBody, readRepoFile } from "./page-fixture.js";

const errorHtml = readRepoFile("web", "error.html");
const HERE = new URL("orvan-app://app/error.html");
const $ = (id) => document.getElementById(id);
const pageAt = (lost) =>
  new URL(`orvan-app://app/error.html?${new URLSearchParams({ adres: lost })}`);

describe("the lost page", () => {
  it.each([
    ["http://127.0.0.1:48160/", "http://127.0.0.1:48160/"],
    [
      "https://orvan.example/desktop?a=1&b=2#sohbet",
      "https://orvan.example/desktop?a=1&b=2#sohbet",
    ],
    ["https://orvan.example/çay demlik", "https://orvan.example/%C3%A7ay%20demlik"],
    // The shell's own pages, in the window that showed them.
    ["orvan-app://app/settings.html", "orvan-app://app/settings.html"],
  ])("goes back to %s", (lost, href) => {
    expect(lostPage(pageAt(lost).search, HERE)).toBe(href);
  });

  it.each([
    ["javascript:alert(1)"],
    ["data:text/html,<p>x</p>"],
    ["file:///etc/passwd"],
    ["orvan-app://other/index.html"],
    ["orvan://open"],
    ["not an address"],
    [""],
  ])("does not follow %j", (lost) => {
    expect(lostPage(pageAt(lost).search, HERE)).toBeNull();
  });

  it("is none without the parameter", () => {
    expect(lostPage("", HERE)).toBeNull();
    expect(lostPage("?x=1", HERE)).toBeNull();
  });
});

describe("the page", () => {
  beforeEach(() => loadBody(document, errorHtml));

  it("carries its Turkish texts and Yeniden dene as its first control", () => {
    expect($("failMsg").textContent).toBe("Sayfa kısa sürede birkaç kez kapandı.");
    const controls = [...document.querySelectorAll("button, a, input")];
    expect(controls.map((c) => c.id)).toEqual(["retry"]);
    expect($("retry").textContent).toBe("Yeniden dene");
  });

  it("Yeniden dene replaces the error page with the page it lost", () => {
    const navigate = vi.fn();
    setUp(document, { location: pageAt("http://127.0.0.1:48160/desktop"), navigate });
    expect($("lost").textContent).toBe("Kaybolan sayfa: http://127.0.0.1:48160/desktop");
    expect(navigate).not.toHaveBeenCalled();
    $("retry").click();
    $("retry").click();
    expect(navigate.mock.calls).toEqual([
      ["http://127.0.0.1:48160/desktop"],
      ["http://127.0.0.1:48160/desktop"],
    ]);
  });

  it("goes to the start page when there is no page to go back to", () => {
    const navigate = vi.fn();
    setUp(document, { location: pageAt("javascript:alert(1)"), navigate });
    expect($("lost").textContent).toBe("Açılacak sayfa bilinmiyor; başlangıç sayfası açılacak.");
    $("retry").click();
    expect(navigate.mock.calls).toEqual([[START_PAGE]]);
  });
});
